// The bus compressor: its settings table, the release switches, the networks' measured release
// times, and settling onto the static curve through its own feedback detector.
#include "fx/dynamics/BusComp.h"

#include "tests/fx/dynamics/NetworkTiming.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double busCompRate = 48000.0;

// Sets the listed parameters on a fresh BusComp and reads back its settings record without
// preparing it. Parameters left out keep their defaults, and since nothing carries over between
// calls, two results differ just by their lists.
CircuitSettings settingsOf (std::initializer_list<std::pair<int, float>> values)
{
    BusComp bus;
    for (const auto& [index, value] : values)
        bus.setParam (index, value);
    return bus.settingsNow();
}

TEST (BusCompTest, FourToOneAtThresholdZeroIsOutputReferred)
{
    // The ratio parameter is a choice position, not a ratio: position 3 selects 3.943.
    const auto s = settingsOf ({{BusComp::threshold, 0.0f}, {BusComp::ratio, 3.0f}});
    EXPECT_DOUBLE_EQ (s.thresholdDb, 0.606);
    // The literal is what 3.943 - 1.0 yields in double arithmetic. The comparison is exact, so a
    // rounded 2.943 would fail here.
    EXPECT_EQ (s.ratio - 1.0, 2.9429999999999996);
    EXPECT_EQ (s.outputReferred, 1);
    EXPECT_EQ (s.feedback, 1.0);
    EXPECT_EQ (s.detectorPower, 2.84);
    EXPECT_EQ (s.elementType, 0);
    // The same two positions in voicing 1 move the threshold from 0.606 to -23.61 dB, so the table
    // depends on the voicing as well.
    const auto software =
        settingsOf ({{BusComp::threshold, 0.0f}, {BusComp::ratio, 3.0f}, {BusComp::voicing, 1.0f}});
    EXPECT_DOUBLE_EQ (software.thresholdDb, -23.61);
}

TEST (BusCompTest, ReleaseSixteenHundredActsOnlyInVoicingOne)
{
    const auto plain = settingsOf ({{BusComp::release, 1.0f}});
    const auto ignored = settingsOf ({{BusComp::release, 1.0f}, {BusComp::release1600, 1.0f}});
    EXPECT_EQ (ignored.timing.groundResistance, plain.timing.groundResistance);
    EXPECT_EQ (ignored.timing.nodes, plain.timing.nodes);
    // In voicing 1 the switch overrides the release choice, including position 4, which would
    // otherwise build two nodes. Resistances are stored as a time over 1e-6, so multiplying by
    // 1e-6 gives the 0.51 back.
    for (const float release : {0.0f, 2.0f, 4.0f})
    {
        const auto forced = settingsOf (
            {{BusComp::voicing, 1.0f}, {BusComp::release1600, 1.0f}, {BusComp::release, release}});
        EXPECT_EQ (forced.timing.nodes, 1);
        EXPECT_DOUBLE_EQ (forced.timing.groundResistance[0] * 1e-6, 0.51);
    }
}

TEST (BusCompTest, AutoReleaseBuildsTwoNodesAndFixedReleasesOne)
{
    const auto automatic = settingsOf ({{BusComp::release, 4.0f}});
    EXPECT_EQ (automatic.timing.nodes, 2);
    // The tolerances follow the size of each value: this capacitance is about 1.4e-5, the
    // resistances are tens of thousands and more. Coupling resistance times this capacitance gives
    // 0.6594.
    EXPECT_NEAR (automatic.timing.capacitance[1], 0.6594e-6 / 0.04668, 1e-18);
    EXPECT_NEAR (automatic.timing.couplingResistance[0][1], 0.04668 / 1e-6, 1e-6);
    EXPECT_NEAR (automatic.timing.groundResistance[0], 0.2972 / 1e-6, 1e-6);
    for (const float release : {0.0f, 1.0f, 2.0f, 3.0f})
        EXPECT_EQ (settingsOf ({{BusComp::release, release}}).timing.nodes, 1);
}

TEST (BusCompTest, ChoicesRoundAndClamp)
{
    // Position 7.4 rounds to 7, whose ratio happens to be 7.371, and attack -1 is clamped to the
    // first position, 1.97e-5 once scaled by 1e-6.
    const auto s = settingsOf ({{BusComp::ratio, 7.4f}, {BusComp::attack, -1.0f}});
    EXPECT_EQ (s.ratio, 7.371);
    EXPECT_EQ (s.kneeDb, 1.6580000000000004);
    EXPECT_NEAR (s.timing.chargeResistance[0] * 1e-6, 1.97e-5, 1e-15);
    // The boost shrinks as the ratio grows, because the exponent is negative: at 7.371 it is about
    // 0.0153.
    EXPECT_NEAR (s.attackBoost, 0.0495 * std::pow (7.371 - 1.0, -0.635), 1e-15);
}

TEST (BusCompTest, SteppedNetworksGiveTheReleaseTimes)
{
    const double releases[] = {0.0666, 0.0998, 0.2211, 0.4003};
    for (int r = 0; r < 4; ++r)
    {
        const auto s = settingsOf ({{BusComp::release, (float)r}, {BusComp::attack, 0.0f}});
        // Just the timing network is measured, so detector and curve have no part in these times.
        // Each may be off by 1 %, for example 0.0022 in 0.2211.
        const auto times = test::measureStepTimes (s.timing, busCompRate);
        EXPECT_NEAR (times.release, releases[r], releases[r] * 0.01) << r;
    }
}

TEST (BusCompTest, ConstantMagnitudeSettlesOnItsGainReductionCurve)
{
    // The fastest attack (where the detector is slower than the network, so the feedback is solved
    // implicitly). With slower attacks the attack boost keeps a leaky node above the network's DC
    // gain, which the static curve leaves out.
    for (const float release : {1.0f, 4.0f})
        for (const double amplitude : {0.25, 0.5, 1.0})
        {
            BusComp bus;
            bus.setParam (BusComp::threshold, -20.0f);
            bus.setParam (BusComp::release, release);
            bus.setParam (BusComp::attack, 0.0f);
            bus.prepare (busCompRate, 512);
            test::Signals x{test::Signal (96000), test::Signal (96000)};
            // Four samples up and four down keep the magnitude constant, so the detector sees a
            // steady level without ripple.
            for (std::size_t i = 0; i < x[0].size(); ++i)
                x[0][i] = x[1][i] = (float)((i / 4) % 2 == 0 ? amplitude : -amplitude);
            test::runInBlocks ([&] (float* const* c, int n, int f) { bus.process (c, n, f); }, x, 512);
            // The last of 96000 samples, two seconds in, lies in a negative half of the square,
            // hence the absolute value.
            const double measured = 20.0 * std::log10 (std::abs (x[0].back()) / amplitude);
            const double expected = bus.gainReductionDb ((float)(20.0 * std::log10 (amplitude)));
            EXPECT_NEAR (measured, expected, 0.1) << "release " << release << ", amplitude " << amplitude;
            // Guards against a case that passes because hardly anything is compressed.
            EXPECT_LT (expected, -3.0);
            EXPECT_NEAR (bus.meterValue (0), expected, 0.1);
        }
}
} // namespace
} // namespace halvek::fx
