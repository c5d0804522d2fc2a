// The small external-link arrow glyph: a box open at the top right with an arrow leaving it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
// Strokes the glyph in the context's current colour, scaled to the area.
void drawExternalArrow (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace halvek
