// The five-pointed star of favourites, shared by the groove name and the groove browser.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek::drums::skin
{
// Adds a closed star centred in the box: outer radius 0.3 x the box height, inner radius 0.45 of
// that, ten vertices starting straight above the centre, every 36 degrees.
void addStar (juce::Path& path, juce::Rectangle<float> box);
} // namespace halvek::drums::skin
