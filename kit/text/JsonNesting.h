// How deep the arrays and objects of a JSON text nest, found by a byte scan before any parser
// sees the text. The JSON libraries in use copy, compare, merge and free values recursively (and
// juce::JSON also parses recursively), one stack frame per level, so a small file nested many
// thousand levels deep would overflow a thread's stack; such texts are refused up front.
#pragma once

#include <string>
#include <string_view>

namespace halvek::sampler
{
// Kit descriptions, custom kits and edits files nest about fifteen levels; values stored verbatim
// (a take's "generated") get the rest of the allowance.
inline constexpr int maxKitJsonNesting = 128;

// Whether no '[' or '{' outside strings opens more than maxDepth levels. Strings are quoted with
// '"' or '\'' and may hold backslash escapes; stray closers never count below zero. A parser that
// accepts fewer forms (no single quotes) stops at the first byte it rejects, so the answer holds
// for it too. Works on bytes: right for nlohmann-json, which rejects non-ASCII bytes outside
// strings and checks the UTF-8 inside them; for juce::JSON, which decodes overlong UTF-8 forms
// ("\xc1\x9b" is '['), pass the characters as JUCE reads them (platform::asciiProjection).
bool jsonNestsWithin (std::string_view text, int maxDepth);

// The problem text of a kit JSON text that nests deeper than maxKitJsonNesting.
std::string kitJsonTooDeepMessage();
} // namespace halvek::sampler
