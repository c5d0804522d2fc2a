// A fade lane's steps against the frame-by-frame float subtraction written here, bit for bit:
// fades of every length the voices take, levels that cross many binades and go below zero, steps
// that fall exactly halfway between two multiples of a binade's spacing, steps too small to move
// the level, a zero step, and levels among the smallest floats, in calls of several block sizes.
#include "sampler/render/FadeSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace halvek::sampler
{
namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b = 0;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

TEST (FadeStepsTest, StepsAsTheFrameByFrameSubtractionToTheBit)
{
    struct Case
    {
        float level, step;
        int frames;
    };
    const float halfway = 1.5f * std::ldexp (1.0f, -24); // 1.5 units of the spacing in [1/2, 1)
    const Case cases[] = {
        {1.0f, 1.0f / 48000.0f, 48000}, // a one-second fade at 48 kHz
        {1.0f, 1.0f / 4800.0f, 4801},   // 100 ms, one frame past its end
        {0.7f, 0.7f / 96.0f, 200},      // a short fade that goes below zero
        {0.37f, 0.37f / 1000.0f, 1500},
        // Every step a tie in the top binade, from levels of an odd and an even last bit
        // (round-half-even takes the nearer even multiple: 1 or 2 units the first time).
        {std::nextafter (0.9f, 1.0f), halfway, 3000},
        {0.9f, halfway, 3000},
        {std::nextafter (0.6f, 1.0f), 3.0f * halfway, 3000},
        {0.8f, 1e-30f, 600},   // too small to move the level
        {0.5f, 0.0f, 300},     // the level holds
        {0.5f, 2.0f, 40},      // one step below zero
        {3e-38f, 1e-39f, 100}, // among the smallest normal floats, into subnormals
        {1.0f, 0.3f, 50},
        {0.25f, std::ldexp (1.0f, -26), 70000}, // exactly one unit of the spacing
    };
    for (const auto& c : cases)
        for (const int block : {512, 37, 1, 4096})
        {
            SCOPED_TRACE (::testing::Message() << "level " << c.level << ", step " << c.step << ", "
                                               << c.frames << " frames in calls of " << block);
            std::vector<float> plain ((std::size_t)c.frames), stepped ((std::size_t)c.frames, -7.0f);
            float level = c.level;
            for (auto& v : plain)
            {
                v = level;
                level -= c.step;
            }
            float got = c.level;
            for (int i = 0; i < c.frames; i += block)
                got = stepFade (got, c.step, stepped.data() + i, std::min (block, c.frames - i));
            ASSERT_EQ (bitsOf (got), bitsOf (level));
            for (std::size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ (bitsOf (stepped[i]), bitsOf (plain[i])) << "frame " << i;
        }
}
} // namespace
} // namespace halvek::sampler
