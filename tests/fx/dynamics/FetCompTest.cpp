// The FET compressor: the settings its parameters give (the catalogue defaults, ratio choices,
// "All", both voicings), its timing network's measured attack and release, the harmonics switch,
// the voicing-1 mix, and the output filter over long blocks.
#include "fx/dynamics/FetComp.h"

#include "tests/fx/dynamics/NetworkTiming.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
// The tests check the FET compressor at two levels: the settings its inner circuit derives from
// the parameters, read without processing any audio, and rendered signals compared with each other
// or with the input. Settings follow setParam at once, so those tests need no prepare call, while
// every render prepares a fresh instance first. Expected thresholds are split into a fitted
// constant and a part that depends on the release time, which lets one helper serve several ratio
// choices.
constexpr double fetCompRate = 48000.0;

// The rise in threshold, in dB, that goes with a release time in seconds; a shorter release raises
// it more. For 13.4322 ms it is 20 log10(1.1106) = 0.911 dB, which turns the fitted -23.436 into
// -22.5246.
double releaseShift (double release)
{
    return 20.0 * std::log10 (0.00148595 / release + 1.0);
}

test::Signals drumLike (int frames)
{
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (int i = 0; i < frames; ++i)
    {
        // A decaying 90 Hz hit starts every 12000 frames, or 0.25 s, and falls with a 50 ms time
        // constant, so the compressor both attacks and recovers. The quiet 3 kHz tone keeps some
        // signal between the hits, and the right channel is lower to make the sides differ.
        const double t = (i % 12000) / fetCompRate;
        const double v = 0.9 * std::exp (-t * 20.0) * std::sin (2 * 3.14159265 * 90 * t) +
                         0.02 * std::sin (2 * 3.14159265 * 3000 * i / fetCompRate);
        x[0][(std::size_t)i] = (float)v;
        x[1][(std::size_t)i] = (float)(0.7 * v);
    }
    return x;
}

// Takes the signal by value, so the caller's input stays intact for comparison with the returned
// output.
test::Signals run (FetComp& fet, test::Signals x, int block)
{
    test::runInBlocks ([&] (float* const* c, int n, int f) { fet.process (c, n, f); }, x, block);
    return x;
}

TEST (FetCompTest, CatalogueDefaultsGiveTheFittedSettings)
{
    FetComp fet;
    const auto s = fet.innerCircuit().settingsNow();
    EXPECT_NEAR (s.thresholdDb, -22.5246, 5e-5);
    EXPECT_NEAR (s.thresholdDb, -23.436 + releaseShift (0.0134322), 1e-9);
    EXPECT_NEAR (s.ratio, 8.94036, 1e-9);
    EXPECT_NEAR (s.kneeDb, 11.3711, 1e-12);
    // Resistance times capacitance is the time constant in seconds: 3.37 ms for the attack here
    // and 13.43 ms for the release below.
    EXPECT_NEAR (s.timing.chargeResistance[0] * s.timing.capacitance[0], 0.0033681, 5e-8);
    EXPECT_NEAR (s.timing.dischargeResistance[0] * s.timing.capacitance[0], 0.0134322, 1e-10);
    // The gains are the linear forms of -17.4 dB and -1.6 dB; the latter is the default output of
    // -10 plus the 8.4 dB offset of voicing 0.
    EXPECT_NEAR (s.inputGain, 0.134896, 5e-7);
    EXPECT_NEAR (s.outputGain, 0.831764, 5e-7);
    EXPECT_NEAR (s.memoryThresholdDb, 2.43485, 1e-9);
    EXPECT_NEAR (s.attackBoost, 0.738352, 1e-9);
    EXPECT_EQ (s.elementType, 1);
    EXPECT_EQ (s.detectorMode, 1);
    EXPECT_EQ (s.element.harmonics, 1.0);
    // The mapping of voicing 0 is in float arithmetic.
    EXPECT_EQ (fet.innerCircuit().param (FetCompCircuit::input), 10.0f - 7.4f);
    EXPECT_EQ (fet.innerCircuit().param (FetCompCircuit::output), -10.0f + 8.4f);
}

TEST (FetCompTest, SteppedTimingNetworkGivesTheAttackAndReleaseTimes)
{
    FetComp fet;
    // The settings test only multiplies component values. Here the network is stepped at the
    // sample rate and its times are measured, so an error in the stepping itself shows up, within
    // 1 percent.
    const auto times = test::measureStepTimes (fet.innerCircuit().settingsNow().timing, fetCompRate);
    EXPECT_NEAR (times.attack, 3.3681e-3, 3.3681e-3 * 0.01);
    EXPECT_NEAR (times.release, 13.4322e-3, 13.4322e-3 * 0.01);
}

TEST (FetCompTest, RatioChoicesAndAll)
{
    FetComp fet;
    fet.setParam (FetComp::ratio, 3.0f); // 20:1
    auto s = fet.innerCircuit().settingsNow();
    // Subtracting the release part leaves the fitted threshold of this ratio choice. The fitted
    // ratio below is 37.1, not the nominal 20.
    EXPECT_NEAR (s.thresholdDb - releaseShift (0.0134322), -25.2548, 5e-5);
    EXPECT_NEAR (s.ratio, 37.1496, 5e-5);

    fet.setParam (FetComp::ratio, 4.0f); // "All"
    s = fet.innerCircuit().settingsNow();
    // "All" also shortens the release by the factor 0.583452, from 13.43 to 7.84 ms, so its
    // threshold shift grows from 0.911 to 1.508 dB.
    EXPECT_NEAR (s.thresholdDb - releaseShift (0.0134322 * 0.583452), -31.6179, 1e-9);
    EXPECT_NEAR (s.ratio, 5.68925, 1e-12);
    EXPECT_NEAR (s.kneeDb, 8.5735, 1e-12);
    EXPECT_NEAR (s.memoryThresholdDb, 3.661, 1e-12);
    EXPECT_NEAR (s.element.bendDb, 7.01156, 1e-12);

    // The previous choice was "All" with ratio 5.68925, so the 4:1 value shows that a negative
    // index selects an entry rather than leaving the old one in place.
    fet.setParam (FetComp::ratio, -2.0f); // negative indices use 4:1
    s = fet.innerCircuit().settingsNow();
    EXPECT_NEAR (s.ratio, 8.94036, 1e-9);
}

TEST (FetCompTest, VoicingOneMapsTheRatioChoicesOntoCircuitIndices)
{
    FetComp fet;
    fet.setParam (FetComp::voicing, 1.0f);
    // Circuit indices start one higher than the choices and stop at 3, so the last three choices
    // share one circuit ratio.
    const float expected[] = {1.0f, 2.0f, 3.0f, 3.0f, 3.0f};
    for (int choice = 0; choice < 5; ++choice)
    {
        fet.setParam (FetComp::ratio, (float)choice);
        EXPECT_EQ (fet.innerCircuit().param (FetCompCircuit::ratio), expected[choice]) << choice;
        // In this voicing the circuit always runs fully wet; the user's mix is applied outside it.
        EXPECT_EQ (fet.innerCircuit().param (FetCompCircuit::mix), 1.0f);
    }
    // Input 16: the fitted offsets only.
    fet.setParam (FetComp::input, 16.0f);
    fet.setParam (FetComp::ratio, 1.0f);
    EXPECT_NEAR (fet.innerCircuit().param (FetCompCircuit::input), 16.0 - 2.38991 + 0.141846, 1e-5);
    EXPECT_NEAR (fet.innerCircuit().param (FetCompCircuit::output), -10.0 + 21.698, 1e-5);
}

TEST (FetCompTest, VoicingOneMixZeroIsTheRawInputAndSilenceStaysSilent)
{
    FetComp fet;
    fet.setParam (FetComp::voicing, 1.0f);
    fet.setParam (FetComp::mix, 0.0f);
    fet.prepare (fetCompRate, 256);
    const auto x = drumLike (9600);
    // The comparison is exact, so at mix 0 neither filter, gain nor rounding may touch the
    // samples.
    EXPECT_EQ (run (fet, x, 256), x);

    FetComp silent;
    silent.setParam (FetComp::voicing, 1.0f);
    silent.prepare (fetCompRate, 256);
    const test::Signals zeros{test::Signal (4800), test::Signal (4800)};
    EXPECT_EQ (run (silent, zeros, 256), zeros);
}

TEST (FetCompTest, HarmonicsAtOrBelowMinus24SwitchOffGeneratorAndEnhancer)
{
    const auto render = [] (float harmonicsDb)
    {
        FetComp fet;
        // The high input drives the compressor hard, so that the generator adds enough for the
        // difference below to be measurable.
        fet.setParam (FetComp::input, 30.0f);
        fet.setParam (FetComp::harmonics, harmonicsDb);
        fet.prepare (fetCompRate, 512);
        return run (fet, drumLike (24000), 512);
    };
    const auto off = render (-24.0f);
    // At -24 dB the amount becomes exactly 0, where a plain conversion would still leave 0.063.
    // Everything lower must therefore render identically, and -23 must already differ.
    EXPECT_EQ (render (-40.0f), off);
    EXPECT_GT (test::largestDifference (render (-23.0f), off), 1e-5);
    FetComp fet;
    fet.setParam (FetComp::harmonics, -24.0f);
    EXPECT_EQ (fet.innerCircuit().settingsNow().element.harmonics, 0.0);
}

TEST (FetCompTest, IndicesPastTheListChangeNothing)
{
    FetComp fet;
    const auto before = fet.innerCircuit().settingsNow();
    fet.setParam (8, 30.0f);
    fet.setParam (-1, 30.0f);
    const auto after = fet.innerCircuit().settingsNow();
    EXPECT_EQ (before.thresholdDb, after.thresholdDb);
    EXPECT_EQ (before.inputGain, after.inputGain);
    // A fresh instance supplies the defaults, so an out-of-range write that landed on a
    // neighbouring parameter would be caught.
    for (int i = 0; i < FetComp::paramCount; ++i)
        EXPECT_EQ (fet.param (i), FetComp().param (i));
}

TEST (FetCompTest, VoicingOneFiltersEverySampleOfABlockLongerThanTheMaximum)
{
    // The output filter's 9.9 Hz high-pass takes a DC offset away; the mix is 1.
    const auto render = [] (int block)
    {
        FetComp fet;
        fet.setParam (FetComp::voicing, 1.0f);
        fet.setParam (FetComp::input, -10.0f); // barely compresses
        // The prepared maximum is 64 frames, so the 4000-frame render below has to be handled in
        // pieces inside process.
        fet.prepare (fetCompRate, 64);
        test::Signals x{test::Signal (4000, 0.1f), test::Signal (4000, 0.1f)};
        return run (fet, x, block);
    };
    const auto pieces = render (64);
    const auto whole = render (4000);
    EXPECT_LT (test::largestDifference (whole, pieces), 1e-6);
    // 4000 frames last 83 ms, about five time constants of a 9.9 Hz filter, so the offset has
    // mostly gone by the end. If only the first 64 samples were filtered, the last one would keep
    // it.
    EXPECT_LT (std::abs (whole[0].back()), 0.1f * 0.5f);
}

TEST (FetCompTest, GainReductionFoldsTheCircuitMix)
{
    FetComp fet;
    fet.setParam (FetComp::input, 30.0f);
    const float full = fet.gainReductionDb (0.0f);
    EXPECT_LT (full, -3.0f);
    fet.setParam (FetComp::mix, 0.5f);
    // Half dry signal is added to the linear gain before going back to dB. A full reduction of
    // -6.02 dB, for example, becomes 0.5 * 0.5 + 0.5 = 0.75, or -2.5 dB.
    EXPECT_NEAR (fet.gainReductionDb (0.0f), 20.0 * std::log10 (std::pow (10.0, full / 20.0) * 0.5 + 0.5),
                 1e-4);
    fet.setParam (FetComp::voicing, 1.0f); // the circuit mix is 1 in voicing 1
    EXPECT_LT (fet.gainReductionDb (0.0f), -3.0f);
}
} // namespace
} // namespace halvek::fx
