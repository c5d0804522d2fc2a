// The 4x oversampler: constant and impulse responses against the design figures, the exact
// 24-sample delay, a clean reset, passband fidelity and no allocation.
#include "fx/dsp/Oversampler4x.h"

#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
TEST (Oversampler4xTest, ConstantInputGivesTheDesignFiguresOnceTheLinesAreFull)
{
    Oversampler4x os;
    std::array<double, 4> y{};
    double out = 0.0;
    // Enough frames to fill both filter directions; y and out keep only the last frame, where the
    // output has settled.
    for (int i = 0; i < 200; ++i)
    {
        y = os.up (1.0);
        out = os.down (y);
    }
    // The four positions within a frame settle on slightly different values, a ripple repeating
    // once per host sample. The deviations cancel in the mean: 0.99713 + 1.00286 + 0.99713 +
    // 1.00288 = 4.00000.
    EXPECT_NEAR (y[0], 0.99713, 5e-6);
    EXPECT_NEAR (y[1], 1.00286, 5e-6);
    EXPECT_NEAR (y[2], 0.99713, 5e-6);
    EXPECT_NEAR (y[3], 1.00288, 5e-6);
    EXPECT_NEAR ((y[0] + y[1] + y[2] + y[3]) / 4.0, 1.0, 1e-5);
    EXPECT_NEAR (out, 1.0000082, 5e-8);
}

TEST (Oversampler4xTest, ImpulseThroughUpAndDownIsSymmetricAboutExactlyTwentyFourSamples)
{
    Oversampler4x os;
    std::vector<double> response;
    // The impulse enters at index 0, so the index of the peak is the delay itself. A causal
    // response symmetric about 24 ends by index 48, and 80 frames therefore hold the whole tail.
    for (int i = 0; i < 80; ++i)
        response.push_back (os.down (os.up (i == 0 ? 1.0 : 0.0)));
    EXPECT_EQ (test::symmetryCentre (response, 1e-15), 24);
    EXPECT_EQ (std::max_element (response.begin(), response.end()) - response.begin(), 24);
    EXPECT_EQ (Oversampler4x::latency, 24);
}

TEST (Oversampler4xTest, ResetLeavesExactSilenceForSilentInput)
{
    Oversampler4x os;
    // Fills the delay lines with non-zero history, so that reset has something to clear.
    for (int i = 0; i < 30; ++i)
        os.down (os.up (0.7 * std::sin (i)));
    os.reset();
    // Runs longer than the impulse response, so a leftover anywhere in the lines would reach an
    // output.
    for (int i = 0; i < 100; ++i)
    {
        const auto y = os.up (0.0);
        for (double v : y)
            ASSERT_EQ (v, 0.0);
        ASSERT_EQ (os.down (y), 0.0);
    }
}

TEST (Oversampler4xTest, PassbandSineComesBackDelayedAndUnchanged)
{
    constexpr double rate = 48000.0;
    Oversampler4x os;
    const auto x = test::sine (4800, 5000.0, rate, 0.5);
    test::Signal y (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = (float)os.down (os.up (x[i]));
    double worst = 0.0;
    // Starting at 200 skips the fill-in of the filters and keeps i - 24 inside the signal.
    for (std::size_t i = 200; i < x.size(); ++i)
        worst = std::max (worst, std::abs ((double)y[i] - x[i - 24]));
    EXPECT_LT (worst, 0.5 * 0.005); // within 0.5 % of the amplitude
    EXPECT_EQ (test::correlationDelay (x, y, 60), 24);
    EXPECT_NEAR (test::settledGainDb (x, y, 200, 4800 - 200), 0.0, 0.05);
}

TEST (Oversampler4xTest, AllocatesNothingPerSample)
{
    Oversampler4x os;
    // The oversampler is constructed before counting starts, so only up and down are measured.
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                os.down (os.up (0.1 * i));
        });
    EXPECT_EQ (count.total(), 0);
}
} // namespace
} // namespace halvek::fx
