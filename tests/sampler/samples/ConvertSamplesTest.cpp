// Integer heads round each sample to the nearest level as the C library's lround does, halves away
// from zero, at any run length: held to std::lround itself over halfway points, their neighbours
// and random samples, for the 24-bit and 16-bit formats.
#include "sampler/samples/ConvertSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace halvek::sampler
{
namespace
{
// The level the head must hold for sample x: computed with std::lround.
std::int32_t libraryLevel (float x, float scale, long limit)
{
    return (std::int32_t)std::clamp (std::lround (x / scale), -limit, limit);
}

std::int32_t stored24 (const SampleData::Channel& channel, int i)
{
    const auto* p = static_cast<const std::uint8_t*> (channel.samples()) + 3 * i;
    return (std::int32_t) (((std::uint32_t)p[0] << 8) | ((std::uint32_t)p[1] << 16) |
                           ((std::uint32_t)p[2] << 24)) >>
           8;
}

TEST (ConvertSamplesTest, IntegerLevelsAreTheLibraryRoundingOfEverySample)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> any (-1.0f, 1.0f);
    for (const int format : {SampleData::int24Format, SampleData::int16Format})
    {
        const long limit = format == SampleData::int24Format ? 8388607L : 32767L;
        // The peak sets the scale; the other samples sit on and beside halfway points of it.
        std::vector<float> samples{0.8f};
        const float scale = 0.8f / (float)limit;
        for (const float level : {0.5f, 1.5f, 2.5f, 100.5f, 4095.5f, 32766.5f, 8388606.5f})
            for (const float sign : {1.0f, -1.0f})
            {
                const float x = sign * level * scale;
                samples.insert (samples.end(), {x, std::nextafter (x, 0.0f), std::nextafter (x, 2.0f * x)});
            }
        samples.insert (samples.end(), {0.0f, -0.0f, 0.8f, -0.8f, 1e-30f, -1e-30f});
        for (int i = 0; i < 1000; ++i)
            samples.push_back (0.8f * any (random));
        for (const int n : {(int)samples.size(), 255, 256, 257, 3})
        {
            SampleData::Channel channel;
            convertSamples (channel, samples.data(), n, format, nullptr);
            float peak = 0.0f;
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (samples[(std::size_t)i]));
            ASSERT_EQ (channel.scale, peak / (float)limit);
            for (int i = 0; i < n; ++i)
            {
                const auto expected = libraryLevel (samples[(std::size_t)i], channel.scale, limit);
                const auto actual = format == SampleData::int24Format
                                        ? stored24 (channel, i)
                                        : (std::int32_t)channel.shorts[(std::size_t)i];
                ASSERT_EQ (actual, expected)
                    << "format " << format << ", sample " << i << " = " << samples[(std::size_t)i];
            }
        }
    }
}
} // namespace
} // namespace halvek::sampler
