// The reach of a biquad cascade from its input and from its histories, against sums worked out by
// hand for sections whose responses are geometric series, and against a brute-force run of the
// split low-pass and the pitch band-pass from many random histories.
#include "sampler/engine/FilterReach.h"

#include "tests/support/PlainBiquads.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace halvek::sampler
{
namespace
{
TEST (FilterReachTest, GeometricSectionsReachWhatTheirSeriesSum)
{
    // y[n] = x[n] + r y[n-1]: impulse response r^n. Its sum is 1 / (1 - r); the history z1 puts
    // out z1, r z1, ... (peak |z1|); z2 reaches the output one frame later, as z1 would.
    struct Case
    {
        double r;
    };
    for (const Case c : {Case{0.5}, Case{-0.9}, Case{0.999}})
    {
        SCOPED_TRACE (c.r);
        const Biquad onePole{1.0, 0.0, 0.0, -c.r, 0.0};
        EXPECT_NEAR (cascadePeakGain (&onePole, 1), 1.0 / (1.0 - std::abs (c.r)),
                     1e-9 / (1.0 - std::abs (c.r)));
        std::array<double, 2> reach{};
        cascadeHistoryReach (&onePole, 1, reach.data());
        EXPECT_NEAR (reach[0], 1.0, 1e-12);
        EXPECT_NEAR (reach[1], 1.0, 1e-12);
    }
    // Two one-pole sections at 0.5: the impulse response (n + 1) 0.5^n sums to 4; the first
    // section's z1 runs through the second: peak of (n + 1) 0.5^n is 1 (n = 0 and 1), and the
    // second section's z1 alone peaks at 1.
    const std::array<Biquad, 2> twice{Biquad{1.0, 0.0, 0.0, -0.5, 0.0}, Biquad{1.0, 0.0, 0.0, -0.5, 0.0}};
    EXPECT_NEAR (cascadePeakGain (twice.data(), 2), 4.0, 1e-9);
    std::array<double, 4> reach{};
    cascadeHistoryReach (twice.data(), 2, reach.data());
    for (const double r : reach)
        EXPECT_NEAR (r, 1.0, 1e-12);
}

TEST (FilterReachTest, AnUnstableSectionReachesWithoutBound)
{
    const Biquad growing{1.0, 0.0, 0.0, -1.01, 0.0};
    EXPECT_TRUE (std::isinf (cascadePeakGain (&growing, 1)));
    std::array<double, 2> reach{};
    cascadeHistoryReach (&growing, 1, reach.data());
    EXPECT_TRUE (std::isinf (reach[0]));
}

// The largest output of the cascade from histories z and `input` frames of noise of peak `peak`,
// with no input after them, run in double until it has died away.
template <std::size_t N>
double runOut (const std::array<Biquad, N>& sections, std::array<double, 2 * N> z, double peak, int input,
               std::mt19937& random)
{
    std::uniform_real_distribution<double> noise (-peak, peak);
    double largest = 0.0;
    for (int t = 0; t < 400000; ++t)
    {
        const double v = halvek::test::runPlainBiquads (sections, z.data(), t < input ? noise (random) : 0.0);
        largest = std::max (largest, std::abs (v));
    }
    return largest;
}

TEST (FilterReachTest, WhatTheNaturalFiltersGiveOutStaysWithinTheirReach)
{
    const auto split = designSplitLowpass (1500.0f, 48000.0);
    Bandpass band{};
    designBandpass (band, 90.0, 180.0, 48000.0);
    std::mt19937 random (7);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    auto check = [&] (const auto& sections)
    {
        constexpr std::size_t n = std::tuple_size_v<std::decay_t<decltype (sections)>>;
        std::array<double, 2 * n> reach{};
        cascadeHistoryReach (sections.data(), (int)n, reach.data());
        const double gain = cascadePeakGain (sections.data(), (int)n);
        for (int trial = 0; trial < 6; ++trial)
        {
            std::array<double, 2 * n> z{};
            double bound = 0.0;
            for (std::size_t k = 0; k < z.size(); ++k)
            {
                z[k] = unit (random);
                bound += reach[k] * std::abs (z[k]);
            }
            const double peak = trial % 2 == 0 ? 0.0 : 1.0;
            bound += gain * peak;
            const double seen = runOut (sections, z, peak, 512, random);
            EXPECT_LE (seen, bound * (1.0 + 1e-9));
            EXPECT_GT (seen, 0.01 * bound); // the bound is not vacuous
        }
    };
    check (split);
    check (band);
}
} // namespace
} // namespace halvek::sampler
