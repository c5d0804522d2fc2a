// The broadcast compressor: its settings, the gate's configuration from its two knobs, the gate
// acting on the whole output, and the asymmetric colouring with its DC blocker.
#include "fx/dynamics/BroadcastComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

// Processes the signals in place, so a test that still needs the input must copy it first.
void run (BroadcastComp& comp, test::Signals& x, int block = 512)
{
    test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, x, block);
}

TEST (BroadcastCompTest, ParametersMapOntoTheDetectorSettings)
{
    // Each row sets the listed parameters and checks one field. The threshold rows fit -10 + 2 x
    // knob with the knob held at 8: -8 gives -26 and 40 gives 6. The slope is 1 - 1 / ratio, hence
    // 0.8 for 5:1, and an output of 20 dB is a gain of 10.
    test::expectSettings<BroadcastComp> ({
        {"threshold default", {}, &S::thresholdDb, -10.0},
        {"threshold -8", {{BroadcastComp::threshold, -8.0f}}, &S::thresholdDb, -26.0},
        {"threshold beyond", {{BroadcastComp::threshold, 40.0f}}, &S::thresholdDb, 6.0},
        {"ratio 1:1", {{BroadcastComp::ratio, 0.0f}}, &S::slope, 0.0},
        {"ratio 5:1", {{BroadcastComp::ratio, 3.0f}}, &S::slope, 0.8},
        {"ratio Lim", {{BroadcastComp::ratio, 4.0f}}, &S::slope, 1.0 - 1.0 / 30.0},
        {"Lim knee", {{BroadcastComp::ratio, 4.0f}}, &S::kneeDb, 2.0},
        {"other knee", {}, &S::kneeDb, 5.0},
        {"decay 5", {{BroadcastComp::decay, 5.0f}}, &S::releaseFast, 3.2},
        {"decay beyond", {{BroadcastComp::decay, 9.0f}}, &S::releaseSlow, 3.2},
        {"decay below", {{BroadcastComp::decay, -3.0f}}, &S::releaseFast, 0.1},
        {"rectifier", {}, &S::detectorPower, 1.0},
        {"attack", {}, &S::attack, 0.002},
        {"output 20", {{BroadcastComp::output, 20.0f}}, &S::outputGain, 10.0},
    });
}

TEST (BroadcastCompTest, GateKnobSetsTheGateThresholdAndItsMinimumSwitchesItOff)
{
    struct Case
    {
        float knob;
        bool on;
        float thresholdDb;
    };
    // The thresholds fit -75 + 5 x knob, held at -70 from below: 4 gives -55 and 10 gives -25,
    // while 0.06 would give -74.7 and lands on -70. At 0.05 the gate is still off.
    for (const Case c : {Case{0.05f, false, 0.0f}, Case{0.06f, true, -70.0f}, Case{1.0f, true, -70.0f},
                         Case{10.0f, true, -25.0f}, Case{4.0f, true, -55.0f}})
    {
        BroadcastComp comp;
        comp.setParam (BroadcastComp::gate, c.knob);
        comp.prepare (test::kindRate, 512);
        test::Signals x{test::Signal (512, 0.0f), test::Signal (512, 0.0f)};
        run (comp, x);
        const auto& s = comp.gateStage().settings;
        if (c.on)
        {
            EXPECT_FLOAT_EQ (s.thresholdDb, c.thresholdDb) << c.knob;
            EXPECT_EQ (s.hysteresisDb, 4.0f);
            EXPECT_EQ (s.holdMs, 15.0f);
            EXPECT_EQ (s.releaseMinMs, 40.0f);
            EXPECT_EQ (s.releaseMaxMs, 400.0f);
            EXPECT_EQ (s.floorDb, -30.0f);
        }
        else
            EXPECT_EQ (s.floorDb, GateSettings{}.floorDb) << "never configured";
    }
}

// The same kind with the gate left off: what the colouring and its DC blocker make of the input,
// so that the output of a gated twin divided by it is the gate's gain.
void prepareUngated (BroadcastComp& comp)
{
    // With the mix at zero the compressor's gain reduction does not reach the output, while the
    // colouring still does.
    comp.setParam (BroadcastComp::mix, 0.0f);
    comp.prepare (test::kindRate, 512);
}

TEST (BroadcastCompTest, AttenuationWaitsForTheGateAndItsFloorGlides)
{
    BroadcastComp comp, plain;
    prepareUngated (plain);
    comp.setParam (BroadcastComp::mix, 0.0f);
    comp.prepare (test::kindRate, 480);
    // Set while the gate is off, this must not reach the gate's settings yet; it shows up only
    // once the gate knob is raised below.
    comp.setParam (BroadcastComp::attenuation, -50.0f);
    test::Signals quiet{test::Signal (4800, 1e-4f), test::Signal (4800, 1e-4f)};
    auto quietPlain = quiet;
    run (comp, quiet, 480);
    run (plain, quietPlain, 480);
    EXPECT_EQ (comp.gateStage().settings.floorDb, GateSettings{}.floorDb);
    // Only the first sample can be compared with the bare shape, because from then on the DC
    // blocker pulls a constant input towards zero.
    EXPECT_EQ (quiet[0][0], ColourStage::shape (1e-4f, BroadcastComp::colour)); // gate off: colouring only
    EXPECT_EQ (quiet, quietPlain);

    // Knob 5 puts the threshold at -75 + 25 = -50 dB. The key of 1e-4 is at -80 dB, so the gate
    // stays closed.
    comp.setParam (BroadcastComp::gate, 5.0f);
    // A quiet key of constant magnitude whose sign alternates, so the blocker keeps passing it.
    test::Signals more{test::Signal (48000), test::Signal (48000)};
    for (std::size_t i = 0; i < more[0].size(); ++i)
        more[0][i] = more[1][i] = i % 2 == 0 ? 1e-4f : -1e-4f;
    // Both instances have seen the same input so far, so their blockers are in step and the
    // quotient of the outputs is the gate's gain alone.
    auto morePlain = more;
    run (comp, more, 480);
    run (plain, morePlain, 480);
    // The attenuation set earlier is now in force. A floor of -50 dB is a gain of 10^(-50 / 20) =
    // 10^-2.5, about 0.0032.
    EXPECT_EQ (comp.gateStage().settings.floorDb, -50.0f);
    // Closed on a quiet key (the dry share included): the gain rose to the floor only.
    EXPECT_NEAR (more[0].back() / morePlain[0].back(), std::pow (10.0, -2.5), 1e-5);
    comp.setParam (BroadcastComp::attenuation, -100.0f);
    run (comp, more, 480);
    EXPECT_EQ (comp.gateStage().settings.floorDb, -50.0f); // clamped: the same configuration
}

TEST (BroadcastCompTest, ALoudKeyOpensTheGateWhichFadesInWithItsAttack)
{
    BroadcastComp comp, plain;
    prepareUngated (plain);
    comp.setParam (BroadcastComp::gate, 5.0f);
    comp.setParam (BroadcastComp::mix, 0.0f);
    comp.prepare (test::kindRate, 512);
    test::Signals x{test::Signal (512, 0.5f), test::Signal (512, 0.5f)};
    auto coloured = x;
    run (comp, x);
    run (plain, coloured);
    // One-pole coefficient for a time constant of 0.5 ms. The gain starts from zero, not from the
    // floor, and after n + 1 samples is 1 - (1 - c)^(n + 1): c at the first sample, 1 - (1 - c)^2
    // at the second, and practically 1 at the end of the block.
    const double c = 1.0 - std::exp (-1.0 / (0.5 * 0.001 * test::kindRate));
    EXPECT_NEAR (x[0][0] / coloured[0][0], c, 1e-5);
    EXPECT_NEAR (x[0][1] / coloured[0][1], 1.0 - (1.0 - c) * (1.0 - c), 1e-5);
    EXPECT_NEAR (x[0][511] / coloured[0][511], 1.0, 1e-5);
}

TEST (BroadcastCompTest, ColouringIsAsymmetricItsHarmonicsAreThePolynomialsAndNoDcOffsetRemains)
{
    // These values fit x + 0.02 x^2 - 0.03 x^3: at 1 it gives 1 + 0.02 - 0.03 = 0.99, and at -1 it
    // gives -1 + 0.02 + 0.03 = -0.95.
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, BroadcastComp::colour), 0.99f);
    EXPECT_FLOAT_EQ (ColourStage::shape (-1.0f, BroadcastComp::colour), -0.95f);
    EXPECT_EQ (ColourStage::shape (0.0f, BroadcastComp::colour), 0.0f);
    // Several amplitudes are needed because the harmonics scale differently: the square term gives
    // a second harmonic of 0.02 a^2 / 2, the cubic one a third of 0.03 a^3 / 4. The square term
    // also adds an offset of 0.02 a^2 / 2, 0.01 at full scale, which the blocker has to remove.
    for (const double a : {0.25, 0.5, 1.0})
    {
        BroadcastComp comp;
        comp.setParam (BroadcastComp::mix, 0.0f);
        comp.prepare (test::kindRate, 480);
        test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, a,
                                         0.02, 0.03, true, "broadcast_comp");
    }
}

TEST (BroadcastCompTest, SquaresSettleOnTheStaticCurveColouringIncluded)
{
    // On a square wave the x^2 term has the same value for both signs, so it is a pure offset that
    // the DC blocker removes. Only the odd part is left to compare with the static curve.
    const auto colour = [] (double v) { return test::oddPartOfColour (v, 0.02, 0.03); };
    // A threshold knob of -4 stands for -18 dB, by the mapping checked in the first test.
    test::expectSquaresSettleOnTheCurve<BroadcastComp> ({{BroadcastComp::threshold, -4.0f}}, colour, "3:1");
    test::expectSquaresSettleOnTheCurve<BroadcastComp> (
        {{BroadcastComp::ratio, 4.0f}, {BroadcastComp::output, 5.0f}}, colour, "Lim");
    // An instance that was never prepared must answer too. With the default threshold of -10 dB
    // and a 5 dB knee, -30 dB lies well below the start of the curve.
    EXPECT_EQ (BroadcastComp{}.gainReductionDb (-30.0f), 0.0f);
}
} // namespace
} // namespace halvek::fx
