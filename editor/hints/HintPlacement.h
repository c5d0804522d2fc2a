// Where a value-hint box goes: the first preferred side on which it fits the host, else the first
// side kept inside the host.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace halvek
{
struct HintPlacement
{
    juce::Rectangle<float> box;
    int side = 0;
};

HintPlacement placeHint (juce::Rectangle<float> anchor, juce::Point<float> boxSize, float gap,
                         juce::Rectangle<float> host, const std::vector<int>& sides);
} // namespace halvek
