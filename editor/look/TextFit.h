// Text services of the look: shortening in the middle to fit a width, the capital height and
// one-line drawing on a pixel-snapped baseline.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
// The first (n + 1) / 2 characters without trailing blanks, an ellipsis, then the last
// n - (n + 1) / 2 characters without leading blanks.
juce::String shortenMiddle (const juce::String& text, int n);
// Width of the text laid out as one glyph line in the font.
float textWidth (const juce::String& text, const juce::Font& font);
// The text when it fits, else the longest middle-shortened form that fits, else the lone ellipsis.
juce::String fitText (const juce::String& text, const juce::Font& font, float width);
float capHeight (const juce::Font& font);
// One line, left-aligned at x, vertically centred in the box; never shortened or clipped.
void drawTextLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                   float width, float height);
// The baseline drawTextLine uses for a box at y of this height, snapped to the device pixel.
float textLineBaseline (const juce::Font& font, float y, float height, float pixelScale);
} // namespace halvek
