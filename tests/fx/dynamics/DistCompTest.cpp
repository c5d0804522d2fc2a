// The distortion compressor: ratios and "Nuke", times, side-chain switches, settling onto the
// curve, and its two waveshapers.
#include "fx/dynamics/DistComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

TEST (DistCompTest, ParametersMapOntoTheDetectorSettings)
{
    // An empty edit list checks the defaults. Slopes are 1 - 1 / ratio, so 20:1 gives 0.95 and
    // "Nuke" counts as 1000:1. The input value is 20 dB above the gain it sets: 40 gives a factor
    // of 10. Output is plain dB, so -20 gives 0.1. At release 10 the slow time is 2.5 times the
    // fast one: 3.5 and 8.75.
    test::expectSettings<DistComp> ({
        {"ratio 1:1", {{DistComp::ratio, 0.0f}}, &S::slope, 0.0},
        {"ratio 4:1", {}, &S::slope, 0.75},
        {"ratio 20:1", {{DistComp::ratio, 6.0f}}, &S::slope, 0.95},
        {"Nuke slope", {{DistComp::ratio, 7.0f}}, &S::slope, 1.0 - 1.0 / 1000.0},
        {"Nuke hard knee", {{DistComp::ratio, 7.0f}}, &S::kneeDb, 0.0},
        {"Nuke peak detector", {{DistComp::ratio, 7.0f}}, &S::detectorPower, 1.0},
        {"ratios square", {}, &S::detectorPower, 2.0},
        {"ratios knee", {}, &S::kneeDb, 4.0},
        {"attack 0", {{DistComp::attack, 0.0f}}, &S::attack, 5e-5},
        {"attack 10", {{DistComp::attack, 10.0f}}, &S::attack, 0.03},
        {"release 0", {{DistComp::release, 0.0f}}, &S::releaseFast, 0.05},
        {"release 10", {{DistComp::release, 10.0f}}, &S::releaseFast, 3.5},
        {"release slow", {{DistComp::release, 10.0f}}, &S::releaseSlow, 8.75},
        {"hp off", {}, &S::scHighPassHz, 20.0},
        {"hp on", {{DistComp::hp, 1.0f}}, &S::scHighPassHz, 100.0},
        {"band on", {{DistComp::band, 1.0f}}, &S::scShelfDb, -10.0},
        {"band corner", {}, &S::scShelfHz, 3000.0},
        {"input 40", {{DistComp::input, 40.0f}}, &S::inputGain, 10.0},
        {"output -20", {{DistComp::output, -20.0f}}, &S::outputGain, 0.1},
    });
}

TEST (DistCompTest, OneToOneLeavesTheLevelUnchanged)
{
    DistComp dist;
    dist.setParam (DistComp::ratio, 0.0f);
    for (const float level : {-40.0f, -10.0f, 0.0f, 10.0f})
        EXPECT_EQ (dist.gainReductionDb (level), 0.0f);
    dist.prepare (test::kindRate, 512);
    auto x = test::sine (9600, 300.0, test::kindRate, 0.9);
    test::Signals both{x, x};
    test::runInBlocks ([&] (float* const* c, int n, int f) { dist.process (c, n, f); }, both, 512);
    // Equal to the bit, so the default input, output and "audio" settings must leave the signal
    // alone as well.
    EXPECT_EQ (both[0], x);
}

TEST (DistCompTest, SquaresSettleOnTheStaticCurve)
{
    test::expectSquaresSettleOnTheCurve<DistComp> ({{DistComp::input, 26.0f}}, test::noColour, "4:1");
    test::expectSquaresSettleOnTheCurve<DistComp> ({{DistComp::ratio, 7.0f}, {DistComp::output, 3.0f}},
                                                   test::noColour, "Nuke");
    // Clamping to 1.5 before the cubic mirrors the shaper itself; without it the expected curve
    // would be wrong for levels beyond that point.
    test::expectSquaresSettleOnTheCurve<DistComp> (
        {{DistComp::audio, 2.0f}, {DistComp::ratio, 5.0f}},
        [] (double v) { return test::oddPartOfColour (std::clamp (v, -1.5, 1.5), 0.0, 0.12); }, "Dist 3");
}

TEST (DistCompTest, WaveshapersMapTheirFiguresAndFollowTheSnapshot)
{
    // 1.5 - 0.12 * 1.5^3 = 1.095. Larger inputs are held at 1.5 first and give the same value, and
    // negative ones mirror it.
    EXPECT_FLOAT_EQ (ColourStage::shape (1.5f, DistComp::dist3), 1.095f);
    EXPECT_FLOAT_EQ (ColourStage::shape (4.0f, DistComp::dist3), 1.095f);
    EXPECT_FLOAT_EQ (ColourStage::shape (-2.0f, DistComp::dist3), -1.095f);

    // "Dist 2": a constant 1.0 becomes 1.12 and decays through the DC blocker.
    DistComp dist;
    // Mix 0 takes the compression out, so the figures below show the waveshaper alone.
    dist.setParam (DistComp::mix, 0.0f);
    dist.setParam (DistComp::audio, 1.0f);
    dist.prepare (test::kindRate, 512);
    test::Signals x{test::Signal (48000, 1.0f), test::Signal (48000, 1.0f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { dist.process (c, n, f); }, x, 512);
    EXPECT_FLOAT_EQ (x[0][0], 1.12f);
    // The blocker passes the first step whole and then shrinks a constant by its coefficient per
    // sample, so after one second almost nothing is left.
    EXPECT_FLOAT_EQ (x[0][1], 1.12f * dist.shaper().blockerCoefficient());
    EXPECT_LT (std::abs (x[0].back()), 1e-4f);

    // A change of "audio" waits for the next refresh, which any parameter change brings.
    DistComp later;
    later.setParam (DistComp::mix, 0.0f);
    later.prepare (test::kindRate, 64);
    test::Signals y{test::Signal (64, 2.0f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { later.process (c, n, f); }, y, 64);
    // With "audio" at its default, a sample of 2.0 passes without shaping or clamping.
    EXPECT_EQ (y[0][0], 2.0f);
    later.setParam (DistComp::audio, 2.0f);
    test::Signals z{test::Signal (64, 2.0f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { later.process (c, n, f); }, z, 64);
    // The change takes effect from the first sample of the block after setParam: 2.0 is held at
    // 1.5 and shaped to 1.095.
    EXPECT_FLOAT_EQ (z[0][0], 1.095f);
}

TEST (DistCompTest, WaveshaperHarmonicsAreThePolynomials)
{
    // All amplitudes stay under the cubic shaper's limit of 1.5, so the pure polynomial applies
    // without clipping harmonics.
    for (const double a : {0.25, 0.5, 1.0})
    {
        for (const int audio : {1, 2})
        {
            DistComp dist;
            dist.setParam (DistComp::mix, 0.0f);
            dist.setParam (DistComp::audio, (float)audio);
            dist.prepare (test::kindRate, 480);
            // Setting 1 has just a square term and setting 2 just a cubic one, both 0.12. For a
            // sine of amplitude 0.5 that means a second harmonic of 0.12 * 0.25 / 2 = 0.015, or a
            // third of 0.12 * 0.125 / 4 = 0.00375.
            test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { dist.process (c, n, f); },
                                             a, audio == 1 ? 0.12 : 0.0, audio == 1 ? 0.0 : 0.12, audio == 1,
                                             "dist_comp audio " + std::to_string (audio));
        }
    }
}
} // namespace
} // namespace halvek::fx
