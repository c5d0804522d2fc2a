// The power follower over runs against the one-pole recursion carried out in long double here,
// for the smoothing rates the render uses and a fast one, at every length around its step and at
// a block's lengths, from silence and from a held power, on noise, a decaying tone and a burst
// followed by silence (where the power before the run is all that is left).
#include "sampler/render/PowerFollow.h"

#include <gtest/gtest.h>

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
                        SCOPED_TRACE (::testing::Message() << "alpha " << alpha << ", start " << start << ", kind "
                                                           << kind << ", offset " << offset << ", " << n << " frames");
                        const long double exact = exactPower (start, x.data() + offset, n, alpha);
                        const float got = follow.over (start, x.data() + offset, n);
                        ASSERT_NEAR ((double)got, (double)exact, 5e-6 * (double)exact + 1e-30);
                        // The recursion frame by frame in floats, as the render ran it before, rounds as far.
                        const float plain = followPowerFrameByFrame (start, x.data() + offset, n, alpha);
                        ASSERT_NEAR ((double)plain, (double)exact, 5e-6 * (double)exact + 1e-30);
                    }
            }
}
} // namespace
} // namespace halvek::sampler
