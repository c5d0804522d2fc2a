// Samples held as floats in memory, for tests of the reading routines.
#pragma once

#include "sampler/samples/SampleData.h"

#include <vector>

namespace halvek::sampler::testing
{
// A 48 kHz float sample of these channels, held wholly in its head (or with a head of `headFrames`
// frames).
inline SampleData floatSample (const std::vector<std::vector<float>>& channels, int headFrames = -1)
{
    SampleData sample;
    sample.rate = 48000;
    sample.frames = (std::int32_t)channels.front().size();
    sample.channelCount = (std::uint32_t)channels.size();
    for (const auto& data : channels)
    {
        auto& channel = sample.channels.emplace_back();
        channel.format = SampleData::floatFormat;
        channel.frames = headFrames < 0 ? sample.frames : headFrames;
        channel.floats.assign (data.begin(), data.begin() + channel.frames);
    }
    return sample;
}
} // namespace halvek::sampler::testing
