// The area-averaging resampler of scaled sheets: a separable box filter in float over
// premultiplied ARGB.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace halvek
{
// One destination pixel's source taps along one axis.
struct ResampleTaps
{
    int first = 0;              // first source index
    std::vector<float> weights; // for first, first + 1, ...
};

// The taps of every destination index for a source of n pixels drawn over `scaled` destination
// pixels starting at `offset`; destination pixels outside the drawn span have none (or partial
// weights at its edges).
std::vector<ResampleTaps> resampleTaps (int n, int m, double offset, double scaled);

// The source frame scaled to scaledX × scaledY at (offsetX, offsetY) inside a new ARGB software
// image of width × height; what the frame does not cover is transparent.
juce::Image resampleFrame (const juce::Image& source, int width, int height, float offsetX, float offsetY,
                           float scaledX, float scaledY);
} // namespace halvek
