// A fade lane's levels: the line on the bit patterns gives the subtraction loop's floats bit for
// bit, and the same last level, over fades as voices take them, steps whose rounding is a tie or
// under half the spacing, levels at a binade's foot, tiny and negative levels, and random fades.
#include "sampler/render/FadeSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
struct Fade
{
    float level;
    float step;
    int count;
};

// The subtraction loop, one frame after the other.
float plainSteps (float level, float step, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out[i] = level;
        level -= step;
    }
    return level;
}

void expectPlainFloats (const Fade& fade)
{
    constexpr float guard = 12345.0f;
    std::vector<float> fast ((std::size_t)fade.count + 4, guard), plain ((std::size_t)fade.count + 4, guard);
    const float fastEnd = stepLevelDown (fade.level, fade.step, fast.data(), fade.count);
    const float plainEnd = plainSteps (fade.level, fade.step, plain.data(), fade.count);
    for (std::size_t i = 0; i < fast.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (fast[i]), std::bit_cast<std::uint32_t> (plain[i]))
            << "frame " << i << " of level " << fade.level << " step " << fade.step << " count "
            << fade.count;
    EXPECT_EQ (std::bit_cast<std::uint32_t> (fastEnd), std::bit_cast<std::uint32_t> (plainEnd))
        << "level " << fade.level << " step " << fade.step << " count " << fade.count;
}

// The spacing of the floats in the binade of x.
float spacingOf (float x)
{
    return std::ldexp (1.0f, std::ilogb (x) - 23);
}

TEST (FadeStepsTest, VoiceFadesGiveTheSubtractionsFloats)
{
    // A fade shortened to n frames from its level steps by level / n.
    for (const float from : {1.0f, 0.999f, 0.37f, 0.5f, 0.0625f, 0.7071f})
        for (const int n : {1, 2, 3, 7, 96, 240, 241, 480, 511, 4800, 24000, 100000})
            expectPlainFloats ({from, from / (float)n, n + 3});
}

TEST (FadeStepsTest, TiesSmallStepsAndBinadeFeetGiveTheSubtractionsFloats)
{
    const float u = spacingOf (1.0f);
    const std::vector<Fade> fades{
        {1.5f, 1.5f * u, 600},         // every step's rounding a tie
        {1.0f + 3 * u, 2.5f * u, 50},  // ties from near the foot
        {1.0f, 0.2f * u, 40},          // under a quarter of the spacing, at the foot
        {1.0f + u, 0.2f * u, 40},      // the same above the foot
        {1.0f, 0.25f * u, 40},         // a quarter: at the foot a tie in the binade below
        {1.0f, 0.3f * u, 40},          // over a quarter, under a half: the foot steps down
        {1.0f + 2 * u, 0.3f * u, 40},  // the level holds, then leaves at the foot
        {1.0f + 8 * u, 1.0f * u, 40},  // whole spacings down through the foot
        {1.0f + 8 * u, 1.25f * u, 40}, // rounded down: the exact difference leaves first
        {1.0f + 9 * u, 1.75f * u, 40}, // rounded up
        {1.0f + 7 * u, 7.0f * u, 5},   // one step onto the foot
        {1.9f, 0.6f, 5},               // steps wider than the binade
        {1.0f, 3.0f, 5},
        {0.75f, 0.0f, 20},    // a held level
        {1e-35f, 1e-36f, 30}, // levels too small for the line
        {3e-31f, 1e-32f, 60},
        {-0.25f, 0.001f, 20},         // a level below zero
        {0.001f, 0.0004f, 10},        // through zero
        {1.0f, 1e-40f, 20},           // a step below the normal floats
        {16777215.0f, 1.0f, 40},      // the largest binade with whole units
        {1.0f, 8388608.0f * u, 4},    // a step of the whole binade
        {0.5f, 1.0f / 4096.0f, 4096}, // a fade ending on zero
    };
    for (const auto& fade : fades)
        expectPlainFloats (fade);
}

TEST (FadeStepsTest, RandomFadesGiveTheSubtractionsFloats)
{
    std::mt19937 random (71);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> frames (1, 20000), counts (0, 700), units (0, 64);
    for (int k = 0; k < 4000; ++k)
    {
        float level = unit (random) * 2.0f;
        if (k % 4 == 1) // at or near a binade's foot
            level = std::ldexp (1.0f, -(k % 30)) +
                    (float)units (random) * spacingOf (std::ldexp (1.0f, -(k % 30)));
        float step = level / (float)frames (random);
        if (k % 4 == 2) // a step a few spacings wide, ties included
            step = (float)units (random) * 0.25f * spacingOf (level);
        expectPlainFloats ({level, step, counts (random)});
    }
}
} // namespace
} // namespace halvek::sampler
