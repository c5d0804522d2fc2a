// One line of text with tabular figures: JUCE 7 cannot switch on the OpenType feature "tnum", so
// every digit is set in a cell as wide as the font's widest digit and values that change keep their
// width. The other characters keep the face's own spacing.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
float tabularWidth (const juce::Font& font, const juce::String& text);

// Draws the text on one line, vertically centred in the area and placed horizontally as the
// justification says (left, right or centred); never shortened.
void drawTabular (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                  juce::Rectangle<float> area, juce::Justification justification);
} // namespace halvek
