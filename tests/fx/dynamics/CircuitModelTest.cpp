// The circuit model's static curve against the standard soft-knee gain computer, the output-
// referred solve, dynamic settling onto the static curve, and the ramp and mix rules.
#include "fx/dynamics/CircuitModel.h"

#include "tests/fx/dynamics/CircuitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace halvek::fx
{
namespace
{
constexpr double circuitModelRate = 48000.0;

// Gain computer of Giannoulis, Massberg and Reiss: output level for input level x (dB).
double standardKneeOutput (double x, double threshold, double ratio, double knee)
{
    const double over = x - threshold;
    if (2.0 * over < -knee)
        return x;
    // The test for a positive knee keeps a level exactly on a hard threshold from dividing zero by
    // zero; it falls through to the last line, which returns the threshold. With threshold -18,
    // ratio 4 and knee 6, an input of -18 gives -18 - 0.75 * 9 / 12 = -18.5625.
    if (2.0 * std::abs (over) <= knee && knee > 0.0)
        return x + (1.0 / ratio - 1.0) * (over + knee / 2.0) * (over + knee / 2.0) / (2.0 * knee);
    return threshold + over / ratio;
}

// Returns a model that jumped straight to the given settings and has no sample rate. That is
// enough for staticGainDb, but the tests that process audio also call setSampleRate.
CircuitModel configured (const CircuitSettings& s)
{
    CircuitModel m;
    m.configure (s, CircuitModel::rampJump, 0);
    return m;
}

TEST (CircuitModelTest, StaticGainIsTheStandardSoftKneeFromMinus80ToPlus20)
{
    // The grid includes the two degenerate cases: ratio 1, where the gain must be 0 dB at all
    // levels, and knee 0, a hard corner.
    for (const double knee : {0.0, 3.0, 6.0, 12.0})
        for (const double ratio : {1.0, 1.5, 4.0, 20.0})
        {
            CircuitSettings s;
            s.thresholdDb = -18.0;
            s.ratio = ratio;
            s.kneeDb = knee;
            const auto m = configured (s);
            // Steps of 0.25 are exact in binary, so the loop lands precisely on the threshold and
            // on the end value 20. Subtracting x turns the reference's output level into a gain.
            for (double x = -80.0; x <= 20.0; x += 0.25)
                ASSERT_NEAR (m.staticGainDb (x), standardKneeOutput (x, -18.0, ratio, knee) - x, 1e-9)
                    << "knee " << knee << " ratio " << ratio << " at " << x;
        }
}

TEST (CircuitModelTest, OutputReferredBisectionGivesTheInputReferredSlopeAboveAHardKnee)
{
    for (const double ratio : {1.28, 2.0, 3.943, 7.371})
    {
        CircuitSettings s;
        s.thresholdDb = -10.0;
        s.ratio = ratio;
        s.kneeDb = 0.0;
        s.outputReferred = 1;
        const auto m = configured (s);
        for (double x = -30.0; x <= 20.0; x += 0.5)
        {
            // An output-referred curve computes its reduction from the level after reduction, yet
            // must end on the usual input slope. With ratio 2 and x = 0 the gain is -5 dB: the
            // output then sits 5 dB over the threshold, and (ratio - 1) * 5 is that same 5 dB.
            const double expected = x > -10.0 ? -(1.0 - 1.0 / ratio) * (x + 10.0) : 0.0;
            ASSERT_NEAR (m.staticGainDb (x), expected, 1e-9) << ratio << " at " << x;
        }
    }
}

TEST (CircuitModelTest, StaticGainFoldsInputGainMixAndTheElementLaw)
{
    CircuitSettings s;
    s.thresholdDb = -20.0;
    s.ratio = 4.0;
    s.kneeDb = 0.0;
    s.inputGain = 2.0;
    s.mix = 0.25;
    const double x = -6.0, in = 20.0 * std::log10 (2.0);
    // Gain of the wet path relative to the raw input: 6.02 dB of input gain, less 0.75 times the
    // 20.02 dB by which the boosted level exceeds the threshold, or about -9.0 dB.
    const double wet = in - 0.75 * (x + in + 20.0);
    // The dry share is the raw input without the input gain, and the two are summed as linear
    // factors, not in dB: 0.355 * 0.25 + 0.75 = 0.839, about -1.5 dB.
    EXPECT_NEAR (configured (s).staticGainDb (x),
                 20.0 * std::log10 (std::pow (10.0, wet / 20.0) * 0.25 + 0.75), 1e-9);

    s.mix = 1.0;
    s.inputGain = 1.0;
    s.elementType = 2; // photocell law: gain 1 / (1 + 10^(A/20))
    // The curve asks for 0.75 * 14 = 10.5 dB, but the photocell law turns that into a gain of 1 /
    // (1 + 3.35), about -12.8 dB.
    const double a = 0.75 * (x + 20.0);
    EXPECT_NEAR (configured (s).staticGainDb (x), -20.0 * std::log10 (std::pow (10.0, a / 20.0) + 1.0), 1e-9);
}

// One row of the settling test. The name is printed on failure, adjust edits a copy of the flat
// settings, and amplitude is the linear magnitude of the square wave, not a level in dB.
struct SettlingCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*adjust) (CircuitSettings&);
    double amplitude;
};

// Each row changes just what it names on top of test::flatSettings. No row sets the threshold, so
// an amplitude must be high enough to compress by more than 0.5 dB at the default one; the test
// checks this.
const SettlingCase settlingCases[] = {
    {"dB element, soft knee", [] (CircuitSettings& s) { s.kneeDb = 6.0; }, 0.5},
    {"dB element, power-law detector",
     [] (CircuitSettings& s)
     {
         // For a constant magnitude a power mean equals that magnitude whatever its exponent, so
         // the power law must not shift the settled gain.
         s.detectorMode = 2;
         s.detectorPower = 2.84;
         s.kneeDb = 4.5;
     },
     0.3},
    {"output referred with feedback",
     [] (CircuitSettings& s)
     {
         // Here the network's attack is 10 ms against an instantaneous detector, so the network is
         // the slower of the two.
         s.feedback = 1.0;
         s.outputReferred = 1;
         s.ratio = 3.0;
         s.kneeDb = 5.0;
         s.timing.chargeResistance[0] = 10e-3 / 1e-6;
     },
     0.6},
    {"output referred, implicit feedback",
     [] (CircuitSettings& s)
     {
         // The detector's 2 ms are now slower than the network's 1 ms attack, the opposite order
         // to the row above, which brings in the implicit solution of the feedback loop.
         s.feedback = 1.0;
         s.outputReferred = 1;
         s.ratio = 3.0;
         s.kneeDb = 5.0;
         s.detectorAttack = 0.002;
         s.detectorRelease = 0.002;
     },
     0.6},
    {"FET element with bend and curvature",
     [] (CircuitSettings& s)
     {
         s.elementType = 1;
         s.element.curvature = 0.25;
         s.element.bendDb = 2.0;
         s.element.bendWidthDb = 1.0;
         s.kneeDb = 8.0;
     },
     0.7},
    {"memory lowers the threshold",
     [] (CircuitSettings& s)
     {
         // Both memory times are 20 ms, short enough for the memory to settle well within the
         // one-second run.
         s.memoryThresholdDb = 3.0;
         s.memoryFullScaleDb = 4.0;
         s.memory.chargeResistance[0] = 0.02 / 1e-6;
         s.memory.dischargeResistance[0] = 0.02 / 1e-6;
     },
     0.5},
    {"input gain and mix",
     [] (CircuitSettings& s)
     {
         s.inputGain = 1.7;
         s.mix = 0.6; /* the static curve leaves out the output gain */
     },
     0.4},
};

TEST (CircuitModelTest, SquareWaveOfConstantMagnitudeSettlesToTheStaticGain)
{
    for (const auto& c : settlingCases)
    {
        auto s = test::flatSettings();
        c.adjust (s);
        CircuitModel m;
        m.configure (s, CircuitModel::rampJump, 0);
        m.setSampleRate (circuitModelRate);
        // One second at 48 kHz is twenty times the flat network's 50 ms release, so what remains
        // of the starting transient is far below the 0.1 dB tolerance.
        std::vector<float> left (48000), right (48000);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = (float)((i / 4) % 2 == 0 ? c.amplitude : -c.amplitude);
        m.process (left.data(), right.data(), (int)left.size());
        const double measured = 20.0 * std::log10 (std::abs (left.back()) / c.amplitude);
        EXPECT_NEAR (measured, m.staticGainDb (20.0 * std::log10 (c.amplitude)), 0.1) << c.name;
        EXPECT_LT (measured, -0.5) << c.name << ": the case must compress";
    }
}

TEST (CircuitModelTest, RatioOneAtFullMixIsInputTimesInputAndOutputGain)
{
    auto s = test::flatSettings();
    s.ratio = 1.0;
    s.inputGain = 1.5;
    s.outputGain = 0.5;
    CircuitModel m;
    m.configure (s, CircuitModel::rampJump, 0);
    m.setSampleRate (circuitModelRate);
    std::vector<float> x (256);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float)std::sin (0.1 * i);
    auto y = x;
    // A null right channel selects mono processing. With ratio 1 nothing is reduced, so each
    // sample is just scaled by 1.5 * 0.5 = 0.75.
    m.process (y.data(), nullptr, (int)y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (y[i], (float)(x[i] * 1.5 * 0.5));
}

TEST (CircuitModelTest, MixZeroGivesTheRawInputExactly)
{
    auto s = test::flatSettings();
    s.mix = 0.0;
    // The low threshold and the element's harmonic settings make the wet path differ clearly from
    // the input, so any part of it leaking through at mix 0 would show.
    s.thresholdDb = -40.0;
    s.elementType = 1;
    s.element.harmonicRiseDb = 2.0;
    s.element.h3 = 0.1;
    CircuitModel m;
    m.configure (s, CircuitModel::rampJump, 0);
    m.setSampleRate (circuitModelRate);
    std::vector<float> x (512);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float)(0.9 * std::sin (0.05 * i));
    auto l = x, r = x;
    m.process (l.data(), r.data(), (int)l.size());
    // The comparison is exact on purpose: at mix 0 not even a rounding error may reach the output.
    EXPECT_EQ (l, x);
    EXPECT_EQ (r, x);
}

TEST (CircuitModelTest, TheLouderChannelDrivesTheLinkedDetectorAndMonoUsesTheLeft)
{
    auto s = test::flatSettings();
    s.thresholdDb = -20.0;
    const auto run = [&] (bool stereo)
    {
        CircuitModel m;
        m.configure (s, CircuitModel::rampJump, 0);
        m.setSampleRate (circuitModelRate);
        // Left is -26 dB, under the -20 dB threshold; right is -1.9 dB, about 18 dB over it. At
        // the default ratio of 4 the linked gain is about -13.5 dB, a factor of 0.21, well under
        // the 0.5 tested below. The 100 ms run is long against the 1 ms attack.
        std::vector<float> l (4800, 0.05f), r (4800, 0.8f);
        m.process (l.data(), stereo ? r.data() : nullptr, (int)l.size());
        return l.back();
    };
    // The loud right channel pulls the quiet left one down with it; alone, the left is untouched.
    EXPECT_LT (run (true), 0.05f * 0.5f);
    EXPECT_FLOAT_EQ (run (false), 0.05f);
}

TEST (CircuitModelTest, OwnRampReachesTheNewValueOnTheLastSampleOfTheNextBlock)
{
    auto s = test::flatSettings();
    s.ratio = 1.0; // no reduction: the output shows the ramped input gain
    CircuitModel m;
    m.configure (s, CircuitModel::rampJump, 0);
    m.setSampleRate (circuitModelRate);
    s.inputGain = 2.0;
    // No length is given with rampOwn: the next processed block supplies it. With 64 samples the
    // gain goes from 1 to 2 in steps of 1/64, so the first sample is already 1.015625 and the last
    // is exactly the target.
    m.configure (s, CircuitModel::rampOwn, 0);
    std::vector<float> y (64, 1.0f);
    m.process (y.data(), nullptr, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (y[(std::size_t)i], 1.0 + (i + 1) / 64.0, 1e-6) << i;
    // A finished ramp must leave both ends equal and its length zero, so that a later block holds
    // the value instead of ramping again.
    EXPECT_EQ (m.rampFrom, m.rampTo);
    EXPECT_EQ (m.rampLength, 0);
}

TEST (CircuitModelTest, AnIdenticalChangeLeavesARunningRampAloneAndLengthZeroRampsOverOneSample)
{
    auto s = test::flatSettings();
    s.ratio = 1.0;
    CircuitModel m;
    m.configure (s, CircuitModel::rampJump, 0);
    m.setSampleRate (circuitModelRate);
    s.inputGain = 3.0;
    m.configure (s, CircuitModel::rampOver, 128);
    std::vector<float> y (64, 1.0f);
    m.process (y.data(), nullptr, 64);
    // Asks for the target that is already being approached, halfway through the ramp from 1 to 3.
    // The ramp must carry on, giving 1 + 2 * 65 / 128 = 2.0156 next; a new 128-sample ramp from 2
    // would give 2.0078 and end this block at 2.5 instead of 3.
    m.configure (s, CircuitModel::rampOver, 128);
    // The model works in place, so the buffer holds the previous output and has to be refilled
    // with ones for the output to equal the gain again.
    std::fill (y.begin(), y.end(), 1.0f);
    m.process (y.data(), nullptr, 64);
    EXPECT_NEAR (y[0], 1.0 + 2.0 * 65.0 / 128.0, 1e-6);
    EXPECT_NEAR (y[63], 3.0, 1e-6);

    s.inputGain = 1.0;
    // Length 0 counts as a ramp of one sample, so the very first sample must already show the new
    // gain.
    m.configure (s, CircuitModel::rampOver, 0);
    std::fill (y.begin(), y.end(), 1.0f);
    m.process (y.data(), nullptr, 4);
    EXPECT_NEAR (y[0], 1.0, 1e-6);
}

TEST (CircuitModelTest, KneeZeroIsAHardKneeWithoutDivisionByZero)
{
    CircuitSettings s;
    s.thresholdDb = -20.0;
    s.kneeDb = 0.0;
    const auto m = configured (s);
    // Exactly on the threshold, a soft-knee formula with width 0 would compute 0 / 0. The next
    // check sits 1e-12 dB above it, where dividing by the width would overflow to infinity.
    EXPECT_EQ (m.staticGainDb (-20.0), 0.0);
    EXPECT_TRUE (std::isfinite (m.staticGainDb (-20.0 + 1e-12)));
    // Ten dB over the threshold at the default ratio of 4 gives 0.75 * 10 = 7.5 dB of reduction.
    EXPECT_NEAR (m.staticGainDb (-10.0), -7.5, 1e-12);
}

TEST (CircuitModelTest, StaticGainDoesNotNeedARate)
{
    auto s = test::flatSettings();
    s.memoryThresholdDb = 2.0;
    // Finite ground resistances make both networks leak, so their steady state depends on resistor
    // values. It must still come out the same whether or not a rate has been set.
    s.memory.chargeResistance[0] = 0.5 / 1e-6;
    s.memory.groundResistance[0] = 0.5 / 1e-6;
    s.timing.groundResistance[0] = 0.2 / 1e-6;
    const auto unprepared = configured (s);
    auto prepared = configured (s);
    prepared.setSampleRate (44100.0);
    for (double x = -40.0; x <= 10.0; x += 5.0)
        EXPECT_NEAR (unprepared.staticGainDb (x), prepared.staticGainDb (x), 1e-12);
}
} // namespace
} // namespace halvek::fx
