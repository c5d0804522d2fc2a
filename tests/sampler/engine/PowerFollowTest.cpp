// The power follower over runs against the one-pole recursion carried out in long double here,
// for the smoothing rates the render uses and a fast one, at every length around its step and at
// a block's lengths, from silence and from a held power, on noise, a decaying tone and a burst
// followed by silence (where the power before the run is all that is left).
#include "sampler/dsp/PowerFollow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
long double exactPower (long double power, const float* x, int n, long double alpha)
{
    for (int k = 0; k < n; ++k)
        power += ((long double)x[k] * x[k] - power) * alpha;
    return power;
}

std::vector<float> signal (int kind, int frames)
{
    std::mt19937 random (17 + (unsigned)kind);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t)frames);
    for (int f = 0; f < frames; ++f)
    {
        const double t = f / 48000.0;
        x[(std::size_t)f] = kind == 0   ? noise (random)
                            : kind == 1 ? (float)(0.5 * std::exp (-t / 0.01) * std::sin (2000.0 * t))
                                        : (f < 40 ? 0.9f * noise (random) : 0.0f);
    }
    return x;
}

TEST (PowerFollowTest, FollowsThePowerAsTheRecursionDoesToAFewUnitsInTheLastPlace)
{
    const float alphas[] = {(float)(1.0 - std::exp (-1.0 / (0.03 * 48000.0))),
                            (float)(1.0 - std::exp (-1.0 / (0.03 * 96000.0))), 0.05f};
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back (n);
    for (const int n : {64, 100, 333, 512, 2048})
        lengths.push_back (n);
    for (const float alpha : alphas)
        for (const float start : {0.0f, 0.3f})
            for (int kind = 0; kind < 3; ++kind)
            {
                const auto x = signal (kind, 2048 + 3);
                const PowerFollow follow (alpha);
                for (const int offset : {0, 1, 3})
                    for (const int n : lengths)
                    {
                        SCOPED_TRACE (::testing::Message()
                                      << "alpha " << alpha << ", start " << start << ", kind " << kind
                                      << ", offset " << offset << ", " << n << " frames");
                        const long double exact = exactPower (start, x.data() + offset, n, alpha);
                        const float got = follow.over (start, x.data() + offset, n);
                        ASSERT_NEAR ((double)got, (double)exact, 1e-6 * (double)exact + 1e-30);
                    }
            }
}
// A cymbal's two-second tail followed in the render's calls (a segment's grid pieces of 32 frames
// and whole 512-frame blocks): the roundings of one call do not build up over the next, where
// the frame-by-frame recursion in floats wanders further (to some 3e-6 of the power).
TEST (PowerFollowTest, ALongDecayFollowedCallByCallStaysOnTheRecursion)
{
    const float alpha = (float)(1.0 - std::exp (-1.0 / (0.03 * 48000.0)));
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x (96000);
    for (std::size_t f = 0; f < x.size(); ++f)
        x[f] = (float)(0.3 * std::pow (10.0, -6.0 * (double)f / 48000.0) * noise (random));
    const PowerFollow follow (alpha);
    for (const int call : {32, 512, 7})
    {
        SCOPED_TRACE (call);
        long double exact = 0.0L;
        float power = 0.0f, plain = 0.0f;
        double worst = 0.0, worstPlain = 0.0;
        for (int f = 0; f + call <= (int)x.size(); f += call)
        {
            exact = exactPower (exact, x.data() + f, call, alpha);
            power = follow.over (power, x.data() + f, call);
            plain = followPowerFrameByFrame (plain, x.data() + f, call, alpha);
            worst = std::max (worst, (double)std::fabs ((power - exact) / exact));
            worstPlain = std::max (worstPlain, (double)std::fabs ((plain - exact) / exact));
        }
        EXPECT_LT (worst, 3e-6);
        EXPECT_LT (worst, worstPlain);
    }
}
} // namespace
} // namespace halvek::sampler
