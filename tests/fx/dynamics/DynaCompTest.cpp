// The four-mode dynamics processor: compressor and limiter settings, the mode rule, the
// expander's gain law and meter, the gate's configuration per mode, and the shared output stage.
#include "fx/dynamics/DynaComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

// These tests drive a DynaComp through parameters set by index, one prepare call and in-place
// processing, then read the result from the samples, the meter or the settings the processor
// derives. Each test builds its own processor, so no state leaks between tests, while inside a
// test the blocks follow on from each other and carry envelopes and gains along. This helper
// overwrites its input, so a test that needs the dry signal afterwards has to keep a copy or know
// the constant it fed in.
void run (DynaComp& comp, test::Signals& x, int block = 480)
{
    test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, x, block);
}

TEST (DynaCompTest, CompAndLimitSettings)
{
    // Each row sets its parameters and compares one derived field. Slope is 1 - 1/ratio, so 5
    // gives 0.8, and a ratio below 1 gives 0 rather than a negative slope. Thresholds carry an
    // offset of -18 dB, so -40 becomes -58. Release runs geometrically from 0.025 s at 0 to 5 s at
    // 10, which puts the default 4 at about 0.21 s.
    test::expectSettings<DynaComp> ({
        {"Comp slope", {{DynaComp::ratio, 5.0f}}, &S::slope, 0.8},
        {"Comp ratio below 1", {{DynaComp::ratio, 0.2f}}, &S::slope, 0.0},
        {"Comp knee", {}, &S::kneeDb, 3.0},
        {"Comp attack", {}, &S::attack, 0.0005},
        {"Limit ignores ratio", {{DynaComp::mode, 1.0f}, {DynaComp::ratio, 2.0f}}, &S::slope, 0.99},
        {"Limit hard knee", {{DynaComp::mode, 1.0f}}, &S::kneeDb, 0.0},
        {"Limit attack", {{DynaComp::mode, 1.0f}}, &S::attack, 0.00005},
        {"threshold", {{DynaComp::threshold, -40.0f}}, &S::thresholdDb, -58.0},
        {"release 0", {{DynaComp::release, 0.0f}}, &S::releaseFast, 0.025},
        {"release 10", {{DynaComp::release, 10.0f}}, &S::releaseSlow, 5.0},
        {"release 4", {}, &S::releaseFast, 0.025 * std::pow (200.0, 0.4)},
        {"rectifier", {}, &S::detectorPower, 1.0},
        {"output -20", {{DynaComp::output, -20.0f}}, &S::outputGain, 0.1},
    });
}

TEST (DynaCompTest, ModeRoundsHalvesAwayAndEndsClamp)
{
    struct Case
    {
        float mode;
        int active;
    };
    // A half goes to the higher mode: 0.49 stays at comp while 0.5 is already limit, and 1.5 gives
    // expand. A negative value gives comp.
    for (const Case c :
         {Case{-1.0f, DynaComp::comp}, Case{0.49f, DynaComp::comp}, Case{0.5f, DynaComp::limit},
          Case{1.5f, DynaComp::expand}, Case{3.0f, DynaComp::gateMode}, Case{5.0f, DynaComp::expand}})
    {
        DynaComp comp;
        comp.setParam (DynaComp::mode, c.mode);
        comp.prepare (test::kindRate, 480);
        test::Signals x{test::Signal (480, 0.1f), test::Signal (480, 0.1f)};
        run (comp, x);
        EXPECT_EQ (comp.activeMode(), c.active) << c.mode;
        // The static curve is asked at 0 dB, 18 dB above the default threshold, so comp and limit
        // must report a reduction there, while the expander and the gate report exactly 0. The
        // comparison relies on expand and gateMode being numbered after the other two modes.
        EXPECT_EQ (comp.gainReductionDb (0.0f) == 0.0f, c.active >= DynaComp::expand) << c.mode;
    }
}

// The gain (dB) that Expand settles to for a steady key `keyDb`.
double expanderGainDb (float ratio, float range, double keyDb, float* meter = nullptr)
{
    DynaComp comp;
    comp.setParam (DynaComp::mode, 2.0f);
    comp.setParam (DynaComp::ratio, ratio);
    comp.setParam (DynaComp::range, range);
    comp.prepare (test::kindRate, 480);
    const float key = (float)std::pow (10.0, keyDb / 20.0);
    // The channels have opposite signs, so a detector that summed them before rectifying would see
    // silence instead of the key.
    test::Signals x{test::Signal (4800, key), test::Signal (4800, -key)};
    run (comp, x);
    if (meter != nullptr)
        *meter = comp.meterValue (0);
    // By the last sample the gain has settled, and dividing by the constant key leaves the gain
    // alone.
    return test::toDb (x[0].back() / key);
}

TEST (DynaCompTest, ExpanderGainFollowsRatioAndStopsAtTheRange)
{
    // Threshold 0 is -18 dB; the key sits 10 dB below it.
    float meter = 0.0f;
    // The gain is (ratio - 1) times the distance below the threshold: 3 * -10 = -30 dB, well
    // inside the range of -80. With a range of -20 the same key stops at -20.
    EXPECT_NEAR (expanderGainDb (4.0f, -80.0f, -28.0, &meter), -30.0, 1e-3);
    EXPECT_NEAR (meter, -30.0f, 1e-3f);
    EXPECT_NEAR (expanderGainDb (4.0f, -20.0f, -28.0), -20.0, 1e-3);
    EXPECT_NEAR (expanderGainDb (1.0f, -80.0f, -28.0, &meter), 0.0, 1e-6);
    EXPECT_EQ (meter, 0.0f);
    // A range of 0 leaves no room for reduction however low the key is, and a key above the
    // threshold is not reduced either.
    EXPECT_NEAR (expanderGainDb (4.0f, 0.0f, -50.0), 0.0, 1e-6);
    EXPECT_NEAR (expanderGainDb (4.0f, -80.0f, -10.0), 0.0, 1e-6);
}

TEST (DynaCompTest, ExpanderAndGateApplyOutputAndMixThemselves)
{
    DynaComp comp;
    comp.setParam (DynaComp::mode, 2.0f);
    // Range 0 pins the expander's gain at 1, although the -40 dB sine lies below the threshold, so
    // only mix and output can change the signal.
    comp.setParam (DynaComp::range, 0.0f);
    comp.setParam (DynaComp::output, 6.0f);
    comp.setParam (DynaComp::mix, 0.3f);
    comp.prepare (test::kindRate, 480);
    auto in = test::sine (4800, 300.0, test::kindRate, 0.01);
    test::Signals x{in, in};
    run (comp, x);
    const float o = (float)std::pow (10.0, 6.0 / 20.0);
    // Output gain applies to the mixed sum, dry part included. With 6 dB (1.995) the total is
    // 1.995 times the input; gain on the wet part alone would give 0.3 * 1.995 + 0.7 = 1.299.
    for (std::size_t i = 0; i < in.size(); i += 7)
        ASSERT_FLOAT_EQ (x[0][i], (0.3f * in[i] * 1.0f + in[i] * 0.7f) * o);
}

TEST (DynaCompTest, GateModeConfiguresTheGateAndAClosedGateMetersItsRange)
{
    DynaComp comp;
    comp.setParam (DynaComp::mode, 3.0f);
    comp.setParam (DynaComp::release, 0.0f);
    comp.prepare (test::kindRate, 480);
    test::Signals loud{test::Signal (480, 0.5f), test::Signal (480, 0.5f)};
    run (comp, loud);
    // This is a reference into the processor, so it must be read before the mode changes further
    // down.
    const auto& s = comp.gateStage().settings;
    EXPECT_EQ (s.hysteresisDb, 3.0f);
    EXPECT_EQ (s.attackMs, 0.1f);
    EXPECT_EQ (s.holdMs, 5.0f);
    EXPECT_FLOAT_EQ (s.releaseMinMs, 25.0f);
    // Equal limits leave the gate's crest-adaptive release nothing to adapt: it is 25 ms on any
    // programme, the same time that release 0 gives the compressor.
    EXPECT_EQ (s.releaseMaxMs, s.releaseMinMs);
    EXPECT_EQ (s.floorDb, -40.0f);
    EXPECT_FLOAT_EQ (s.thresholdDb, -18.0f);
    // Opened from gain 0 with the 0.1 ms attack.
    const double c = 1.0 - std::exp (-1.0 / (0.1 * 0.001 * test::kindRate));
    EXPECT_NEAR (loud[0][0] / 0.5, c, 1e-5);
    EXPECT_NEAR (loud[0][479] / 0.5, 1.0, 1e-5);

    test::Signals silence{test::Signal (48000, 0.0f), test::Signal (48000, 0.0f)};
    // Silence gives no output to measure a gain from, so the meter has to show that the gate has
    // closed to its floor.
    run (comp, silence);
    EXPECT_NEAR (comp.meterValue (0), -40.0f, 1e-3f);

    comp.setParam (DynaComp::mode, 2.0f);
    run (comp, silence);
    // The expander must not inherit the gate's 3 dB of hysteresis, so a change of mode has to
    // rewrite the stage's settings.
    EXPECT_EQ (comp.gateStage().settings.hysteresisDb, 0.0f);
}

TEST (DynaCompTest, AJumpSnapsTheGateFloorInsteadOfGliding)
{
    for (const std::uint8_t ramp : {std::uint8_t{0}, std::uint8_t{1}})
    {
        DynaComp comp;
        comp.setParam (DynaComp::mode, 3.0f);
        comp.setParam (DynaComp::range, -20.0f);
        comp.prepare (test::kindRate, 480);
        test::Signals silence{test::Signal (48000, 0.0f), test::Signal (48000, 0.0f)};
        run (comp, silence);
        comp.setParam (DynaComp::range, -60.0f);
        comp.control.rampMode = ramp;
        // At -80 dB the key keeps the gate closed yet leaves a signal to divide by. The floor
        // moves from 0.1 to 0.001: with ramp mode 1 the first sample is already at 0.001,
        // otherwise it has barely left 0.1.
        test::Signals x{test::Signal (480, 1e-4f), test::Signal (480, 1e-4f)};
        run (comp, x);
        if (ramp == 1)
            EXPECT_NEAR (x[0][0] / 1e-4f, 0.001f, 1e-6f);
        else
            EXPECT_GT (x[0][0] / 1e-4f, 0.09f);
    }
}

TEST (DynaCompTest, CompAndLimitSettleOnTheStaticCurve)
{
    // Threshold -10 acts at -28 dB and ratio 6 gives a slope of 0.833. The limiter call keeps its
    // fixed slope of 0.99 and adds 3 dB of output gain to the expected level.
    test::expectSquaresSettleOnTheCurve<DynaComp> ({{DynaComp::threshold, -10.0f}, {DynaComp::ratio, 6.0f}},
                                                   test::noColour, "Comp");
    test::expectSquaresSettleOnTheCurve<DynaComp> ({{DynaComp::mode, 1.0f}, {DynaComp::output, 3.0f}},
                                                   test::noColour, "Limit");
}

TEST (DynaCompTest, TheCompressorMeterRestsWhileExpanding)
{
    DynaComp comp;
    comp.setParam (DynaComp::threshold, -30.0f);
    comp.prepare (test::kindRate, 480);
    test::Signals loud{test::Signal (4800), test::Signal (4800)};
    for (std::size_t i = 0; i < 4800; ++i)
        loud[0][i] = loud[1][i] = (i / 4) % 2 == 0 ? 0.5f : -0.5f; // steady through the side chain
    // Processing overwrites the buffer, so every later pass starts again from this untouched
    // square.
    const auto square = loud;
    run (comp, loud);
    const float compMeter = comp.meterValue (0);
    EXPECT_LT (compMeter, -10.0f);
    comp.setParam (DynaComp::mode, 2.0f);
    loud = square;
    run (comp, loud);
    // The -6 dB square lies far above the threshold of -30 - 18 = -48 dB, so the expander leaves
    // it alone and its meter reads exactly 0.
    EXPECT_EQ (comp.meterValue (0), 0.0f); // the expander's
    comp.setParam (DynaComp::mode, 0.0f);
    loud = square;
    // A single frame is too short for the compressor to settle afresh, so a matching meter shows
    // that its state survived the expander pass. The temporary pointer array lives until the call
    // returns.
    comp.process (std::vector<float*>{loud[0].data(), loud[1].data()}.data(), 2, 1);
    EXPECT_NEAR (comp.meterValue (0), compMeter, 0.01f); // resumes from its old state
}
} // namespace
} // namespace halvek::fx
