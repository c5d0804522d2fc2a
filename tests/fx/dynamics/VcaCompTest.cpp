// The VCA compressor: its settings table, settling onto its curve, and the attack that quickens
// with the reduction.
#include "fx/dynamics/VcaComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using test::SettingRow;
using S = LinkedSettings;

TEST (VcaCompTest, ParametersMapOntoTheDetectorSettings)
{
    // Threshold carries an offset of -18 dB and holds its ends at -58 and 2 dB. Ratio is held
    // within 1 to 20, so 0.5 gives slope 0, never expansion, and 40 gives 0.95. The soft knee
    // needs a value above 0.5, not equal to it.
    test::expectSettings<VcaComp> ({
        {"threshold -40", {{VcaComp::threshold, -40.0f}}, &S::thresholdDb, -58.0},
        {"threshold 20", {{VcaComp::threshold, 20.0f}}, &S::thresholdDb, 2.0},
        {"threshold beyond", {{VcaComp::threshold, 90.0f}}, &S::thresholdDb, 2.0},
        {"threshold below", {{VcaComp::threshold, -90.0f}}, &S::thresholdDb, -58.0},
        {"ratio below 1", {{VcaComp::ratio, 0.5f}}, &S::slope, 0.0},
        {"ratio 4", {}, &S::slope, 0.75},
        {"ratio above 20", {{VcaComp::ratio, 40.0f}}, &S::slope, 0.95},
        {"overeasy 0.5 keeps the hard knee", {{VcaComp::overeasy, 0.5f}}, &S::kneeDb, 0.0},
        {"overeasy on", {{VcaComp::overeasy, 0.51f}}, &S::kneeDb, 12.0},
        {"output -20", {{VcaComp::output, -20.0f}}, &S::outputGain, 0.1},
        {"attack", {}, &S::attack, 0.015},
        {"attack by reduction", {}, &S::attackByGr, -1.0},
        {"single release", {}, &S::releaseSlow, 0.06},
        {"detector time", {}, &S::detectorTime, 0.012},
    });
    VcaComp vca;
    vca.setParam (VcaComp::mix, 3.0f);
    // Mix is held at 1, fully wet.
    EXPECT_EQ (vca.settingsNow().mix, 1.0f);
}

TEST (VcaCompTest, SoftKneeBeginsSixDecibelsUnderTheThreshold)
{
    // The default threshold is -18 dB and the soft knee is 12 dB wide, so it opens at -24. There
    // the result is exactly 0; 0.1 dB higher it is already slightly negative.
    VcaComp vca;
    vca.setParam (VcaComp::overeasy, 1.0f);
    EXPECT_EQ (vca.gainReductionDb (-24.0f), 0.0f);
    EXPECT_LT (vca.gainReductionDb (-23.9f), 0.0f);
    // A ratio under 1 counts as 1, so even 18 dB over the threshold nothing is reduced.
    vca.setParam (VcaComp::ratio, 0.9f);
    EXPECT_EQ (vca.gainReductionDb (0.0f), 0.0f);
}

TEST (VcaCompTest, SquaresSettleOnTheStaticCurve)
{
    // The threshold settings of -10 stand for -28 dB at the detector. This kind has no colouring,
    // so the expected output is just the curve and the output gain.
    test::expectSquaresSettleOnTheCurve<VcaComp> ({{VcaComp::threshold, -10.0f}, {VcaComp::output, 4.0f}},
                                                  test::noColour, "hard knee");
    test::expectSquaresSettleOnTheCurve<VcaComp> (
        {{VcaComp::threshold, -10.0f}, {VcaComp::overeasy, 1.0f}, {VcaComp::ratio, 12.0f}}, test::noColour,
        "soft knee");
}

TEST (VcaCompTest, AttackQuickensAsTheReductionGrows)
{
    // A step of 40 dB over the threshold at ratio 20: the recursion in double, each sample's attack
    // time 15 ms x exp(-0.1 GR_prev), against the gain the kind applied.
    VcaComp vca;
    vca.setParam (VcaComp::threshold, -40.0f); // -58 dB
    vca.setParam (VcaComp::ratio, 20.0f);
    vca.prepare (test::kindRate, 4800);
    test::Signal in (4800);
    // Both signs have the same magnitude, so the squared input is constant and only the smoothers
    // shape the rise.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 4) % 2 == 0 ? 0.1f : -0.1f; // -20 dB
    // The channels are copies because processing overwrites them, and the untouched input is
    // needed later as the divisor.
    test::Signals x{in, in};
    test::runInBlocks ([&] (float* const* c, int n, int f) { vca.process (c, n, f); }, x, 4800);
    // The level detector's smoother (12 ms) makes the target rise too: model it as well.
    double level = 0.0, gr = 0.0;
    const double smooth = 1.0 - std::exp (-1.0 / test::kindRate / 0.012);
    // Coefficient of a 20 Hz one-pole low-pass. Subtracting its output from the sample gives the
    // high-passed side chain that the detector squares.
    const double hp = 1.0 - std::exp (-2.0 * 3.141592653589793 * 20.0 / test::kindRate);
    double lp1 = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        const double d = in[(std::size_t)i];
        lp1 += (d - lp1) * hp;
        const double h = d - lp1;
        level += (h * h - level) * smooth;
        // Slope 0.95 times the excess over -58 dB, with no reduction below it. The 1e-12 keeps the
        // logarithm finite at silence. The final target is near 0.95 x 38 = 36 dB.
        const double target = std::max (0.0, 0.95 * (10.0 * std::log10 (level + 1e-12) + 58.0));
        // The time depends on the reduction before this sample, so the coefficient must be worked
        // out before gr is updated. It shortens from 15 ms at 0 dB to about 5.5 ms at 10 dB and 2
        // ms at 20 dB. A falling target uses the fixed 60 ms release.
        const double c = target > gr ? std::exp (-1.0 / test::kindRate / (0.015 * std::exp (-0.1 * gr)))
                                     : std::exp (-1.0 / test::kindRate / 0.06);
        gr = target + (gr - target) * c;
        // Output over input is the applied gain, as the output gain is unity by default. The input
        // is never 0 here, so the division is sound.
        ASSERT_NEAR (-20.0 * std::log10 (x[0][(std::size_t)i] / d), gr, 1e-3) << i;
    }
    // Makes sure the run went deep enough for the attack to change by a large factor; at small
    // reductions a fixed attack would look much the same.
    EXPECT_GT (gr, 20.0);
}
} // namespace
} // namespace halvek::fx
