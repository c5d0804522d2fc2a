// The JSON texts of the mixer settings: parsed with a nesting limit, written on one line with ", "
// and ": " and numbers of at most 15 decimal places, so that the same value always gives the
// same text.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums
{
// JUCE's parser recurses once per level: deeper texts are refused before it sees them.
inline constexpr int maxJsonDepth = 64;

// The parsed value; void when the text is not JSON, nests deeper than maxJsonDepth or holds an
// integer too long for the reader.
juce::var parseJsonText (const juce::String& text);

// One line: objects in property order, ", " between items, ": " after keys.
juce::String writeJsonText (const juce::var& value);

// A double as the writer prints it: whole numbers below 1e15 with ".0", others fixed with at most
// 15 decimal places and no trailing zeros; non-finite values as "null".
juce::String formatJsonNumber (double value);
} // namespace halvek::drums
