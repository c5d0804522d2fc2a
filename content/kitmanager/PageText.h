// The Kit Manager's text: the product font with the page's kerning, measured and drawn with every
// digit in a cell of the widest digit's width (JUCE 7 has no tabular figures), so progress texts
// keep their place while their numbers change.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiru::page
{
juce::Font font (bool bold, float height, float kerning = 0.0f);
float textWidth (const juce::String& text, const juce::Font& font);
// One line in the area, placed by the justification (left, right or centred horizontally; top,
// bottom or centred vertically). With `ellipsis` a text too wide ends in "…", otherwise it is cut
// at the area's edge.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification, bool ellipsis = false);
} // namespace kiru::page
