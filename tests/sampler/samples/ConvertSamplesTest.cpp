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

// Heads converted straight from stored 24-bit PCM hold exactly what the float route holds: the
// PCM reader's floats through convertSamples. Mono runs take the vectorised path where the
// processor has one; stereo channels (6 bytes apart) the plain one. Lengths cover the eight-sample
// steps and every tail; a guard after the head shows that nothing is written past it.
TEST (ConvertSamplesTest, StoredPcmConvertsAsItsFloatValuesDo)
{
    std::mt19937 random (11);
    std::uniform_int_distribution<std::int32_t> any (-8388608, 8388607);
    const std::vector<std::vector<std::int32_t>> peaks{{}, {8388607}, {-8388608}, {1000, -999}, {2}, {-6}, {1}, {0}};
    for (const int channels : {1, 2})
        for (const auto& loud : peaks)
            for (const int n : {0, 1, 2, 7, 9, 10, 11, 17, 18, 255, 1000, 4099})
            {
                // Random levels below the peak samples, which sit at the start and the end.
                const std::int32_t bound = loud.empty() ? 8388607 : std::max (std::abs (loud[0]) / 2, 0);
                std::vector<std::int32_t> values ((std::size_t)n * (std::size_t)channels);
                for (auto& v : values)
                    v = bound == 0 ? 0 : any (random) % (bound + 1);
                for (std::size_t k = 0; k < loud.size() && k < values.size(); ++k)
                    values[k % 2 == 0 ? k : values.size() - k] = loud[k];
                // Exactly the samples (so that a read past them shows under ASan), never empty.
                std::vector<std::uint8_t> stored (std::max<std::size_t> (values.size() * 3, 1));
                for (std::size_t i = 0; i < values.size(); ++i)
                    for (int b = 0; b < 3; ++b)
                        stored[3 * i + (std::size_t)b] = (std::uint8_t)((std::uint32_t)values[i] >> (8 * b));
                for (int c = 0; c < channels; ++c)
                {
                    std::vector<float> floats ((std::size_t)n);
                    for (int i = 0; i < n; ++i)
                        floats[(std::size_t)i] =
                            (float)values[(std::size_t)(i * channels + c)] * (1.0f / 8388608.0f);
                    SampleData::Channel expected, actual;
                    convertSamples (expected, floats.data(), n, SampleData::int24Format, nullptr);
                    std::vector<std::uint8_t> head ((std::size_t)n * 3 + 64, 0xa5);
                    convertStored24 (actual, stored.data() + 3 * c, 3 * channels, n, head.data());
                    ASSERT_EQ (actual.scale, expected.scale) << "n " << n;
                    ASSERT_EQ (actual.frames, n);
                    ASSERT_EQ (actual.format, SampleData::int24Format);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (stored24 (actual, i), stored24 (expected, i))
                            << channels << " channels, n " << n << ", sample " << i;
                    for (std::size_t g = (std::size_t)n * 3; g < head.size(); ++g)
                        ASSERT_EQ (head[g], 0xa5) << "written past the head at " << g;
                }
            }
}
} // namespace
} // namespace halvek::sampler
