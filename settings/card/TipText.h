// Hover tips broken into the lines of a card's tip area.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
// At most maxLines lines no wider than the width (measured with tabular figures): words are taken
// while they fit; the last line carries what is left, shortened and ended with an ellipsis when
// anything does not fit. Line breaks in the text count as blanks. A word wider than the width on an
// earlier line stays whole.
juce::StringArray wrapTipText (const juce::String& text, const juce::Font& font, int maxLines, float width);
} // namespace halvek
