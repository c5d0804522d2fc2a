// Strict UTF-8 for outside bytes: JUCE's own check lets overlong forms through (and its decoder
// then reads "\xc0\xbc" as "<"), so outside names and texts are checked and decoded here.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace halvek
{
// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF, no NUL.
bool isStrictUtf8 (const char* bytes, std::size_t size);
// Decodes the bytes; every byte that does not start a well-formed sequence becomes U+FFFD.
juce::String decodeStrictUtf8 (const char* bytes, std::size_t size);
} // namespace halvek
