// The stepped compressor: its step tables, the thrust side chain, the detector type switch,
// settling onto the curve and the asymmetric colouring, whose offset the DC blocker takes off.
#include "fx/dynamics/ThrustComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

TEST (ThrustCompTest, StepsAndSwitchesMapOntoTheDetectorSettings)
{
    // The threshold parameter is offset by -18 dB. Ratio, attack and release select table steps:
    // 1.4 rounds to step 1, which is 2:1 with slope 0.5, and values past the table take its end
    // step. Inf is a slope of 0.99, not 1. The type switch does not work by clamping: 0.5 already
    // selects Old, yet 2 gives New.
    test::expectSettings<ThrustComp> ({
        {"threshold -20", {{ThrustComp::threshold, -20.0f}}, &S::thresholdDb, -38.0},
        {"threshold 10", {{ThrustComp::threshold, 10.0f}}, &S::thresholdDb, -8.0},
        {"ratio Inf", {{ThrustComp::ratio, 6.0f}}, &S::slope, 0.99},
        {"ratio 1.5", {{ThrustComp::ratio, 0.0f}}, &S::slope, 1.0 - 1.0 / 1.5},
        {"ratio between steps", {{ThrustComp::ratio, 1.4f}}, &S::slope, 0.5},
        {"ratio beyond", {{ThrustComp::ratio, 12.0f}}, &S::slope, 0.99},
        {"attack 0.03 ms", {{ThrustComp::attack, 0.0f}}, &S::attack, 0.00003},
        {"attack 30 ms", {{ThrustComp::attack, 6.0f}}, &S::attack, 0.03},
        {"release 2 s", {{ThrustComp::release, 5.0f}}, &S::releaseFast, 2.0},
        {"release 0.05 s", {{ThrustComp::release, -1.0f}}, &S::releaseSlow, 0.05},
        {"knee Med", {{ThrustComp::knee, 1.0f}}, &S::kneeDb, 6.0},
        {"knee Soft", {{ThrustComp::knee, 2.0f}}, &S::kneeDb, 12.0},
        {"thrust Norm high-pass", {}, &S::scHighPassHz, 20.0},
        {"thrust Norm shelf", {}, &S::scShelfDb, 0.0},
        {"thrust Med high-pass", {{ThrustComp::thrust, 1.0f}}, &S::scHighPassHz, 45.0},
        {"thrust Med shelf", {{ThrustComp::thrust, 1.0f}}, &S::scShelfDb, -5.0},
        {"thrust Loud high-pass", {{ThrustComp::thrust, 2.0f}}, &S::scHighPassHz, 90.0},
        {"thrust Loud shelf", {{ThrustComp::thrust, 2.0f}}, &S::scShelfDb, -10.0},
        {"shelf corner", {}, &S::scShelfHz, 400.0},
        {"type New", {}, &S::feedback, 0.0},
        {"type Old", {{ThrustComp::type, 1.0f}}, &S::feedback, 1.0},
        {"type 0.5 is Old", {{ThrustComp::type, 0.5f}}, &S::feedback, 1.0},
        {"type 2 is New", {{ThrustComp::type, 2.0f}}, &S::feedback, 0.0},
        {"makeup -10", {{ThrustComp::makeup, -10.0f}}, &S::outputGain, std::pow (10.0, -0.5)},
    });
}

TEST (ThrustCompTest, LoudThrustMakesTheDetectorDeaferToLows)
{
    // A 60 Hz tone is reduced less with Loud than with Norm; a 3 kHz tone about the same.
    const auto meterFor = [] (float thrust, double hz)
    {
        ThrustComp comp;
        comp.setParam (ThrustComp::thrust, thrust);
        // This sets the detector threshold to -38 dB, low enough for the tone to be compressed
        // well past the knee with a flat side chain.
        comp.setParam (ThrustComp::threshold, -20.0f);
        comp.prepare (test::kindRate, 512);
        test::Signals x{test::sine (48000, hz, test::kindRate, 0.5),
                        test::sine (48000, hz, test::kindRate, 0.5)};
        test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, x, 512);
        return comp.meterValue (0);
    };
    // Meters are negative, so a greater value means less reduction. Loud lowers 60 Hz in the
    // detector twice, by the 90 Hz high-pass and by the -10 dB shelf under 400 Hz, whereas 3 kHz
    // lies well above both corners.
    EXPECT_GT (meterFor (2.0f, 60.0), meterFor (0.0f, 60.0) + 3.0f);
    EXPECT_NEAR (meterFor (2.0f, 3000.0), meterFor (0.0f, 3000.0), 0.5f);
}

TEST (ThrustCompTest, SquaresSettleOnTheStaticCurveColouringIncluded)
{
    // With "thrust" Norm the side chain is flat for the square's 6 kHz; Med and Loud shelve it.
    const auto colour = [] (double v) { return test::oddPartOfColour (v, 0.012, 0.02); };
    test::expectSquaresSettleOnTheCurve<ThrustComp> ({{ThrustComp::makeup, 4.0f}}, colour, "hard");
    // The second run covers the other knee and the steepest slope: 12 dB wide, 0.99, with the
    // threshold at -14 - 18 = -32 dB.
    test::expectSquaresSettleOnTheCurve<ThrustComp> (
        {{ThrustComp::knee, 2.0f}, {ThrustComp::ratio, 6.0f}, {ThrustComp::threshold, -14.0f}}, colour,
        "soft Inf");
}

TEST (ThrustCompTest, ColouringHarmonicsAreThePolynomialsAndNoDcOffsetRemains)
{
    // The shape is x + 0.012 x^2 - 0.02 x^3. The square term adds 0.012 at both +1 and -1, hence
    // 0.992 against -0.968.
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, ThrustComp::colour), 0.992f);
    EXPECT_FLOAT_EQ (ColourStage::shape (-1.0f, ThrustComp::colour), -0.968f);
    for (const double a : {0.25, 0.5, 1.0})
    {
        ThrustComp comp;
        // With mix 0 the reduction stays out of the result, so the harmonics come from the
        // colouring alone. For a sine of amplitude a, the square term also makes an offset of
        // 0.012 a^2 / 2, which is 0.006 at full scale before the blocker.
        comp.setParam (ThrustComp::mix, 0.0f);
        comp.prepare (test::kindRate, 480);
        test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, a,
                                         0.012, 0.02, true, "thrust_comp");
    }
}
} // namespace
} // namespace halvek::fx
