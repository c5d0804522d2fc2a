// The magneto through the catalogue: calibration of Auto Match, the branch modes, Delta and the
// meters, silence, quality changes, smoothing, and values outside the catalogue ranges. Levels are
// measured here by Goertzel on the rendered signals.
#include "fx/tone/Magneto.h"

#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <tuple>

namespace halvek::fx
{
namespace
{
constexpr double magnetoRate = 48000.0;
using Settings = std::vector<std::pair<int, float>>;

// Every branch and the overall network off.
const Settings branchesOff{
    {Magneto::lowMode, 2}, {Magneto::midMode, 2}, {Magneto::highMode, 2}, {Magneto::overallMode, 0}};

Settings with (Settings base, const Settings& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

// Level (dB) of a `hz` sine of `amplitude` through the module, after it settled. The circuits
// settle within milliseconds: a tenth of a second, measured over its last half (whole periods of
// 100 Hz and 1 kHz), reads every level here within 0.002 dB of what half a second reads.
double gainDb (Module& module, double hz, double amplitude, int frames = 4800)
{
    test::Signals x{test::sine (frames, hz, magnetoRate, amplitude),
                    test::sine (frames, hz, magnetoRate, amplitude)};
    test::runKind (module, x, 480);
    const int from = frames / 2, count = frames / 2;
    return test::toDb (test::toneAmplitude (x[0], from, count, hz, magnetoRate) / amplitude);
}

// Each quality and drive is a test of its own: the higher qualities oversample, and all of them in
// one would be a long test.
class MagnetoAutoMatchTest : public ::testing::TestWithParam<std::tuple<float, float>>
{
};

TEST_P (MagnetoAutoMatchTest, KeepsASmallSineAtItsLevelAtAnyDriveAndSource)
{
    const auto [quality, drive] = GetParam();
    for (const float source : {50.0f, 600.0f, 2000.0f})
    {
        auto module = test::createKind ("magneto", with (branchesOff, {{Magneto::drive, drive},
                                                                       {Magneto::source, source},
                                                                       {Magneto::quality, quality}}));
        EXPECT_NEAR (gainDb (*module, 1000.0, 0.01), 0.0, 0.1) << quality << " " << drive << " " << source;
    }
}

INSTANTIATE_TEST_SUITE_P (QualitiesAndDrives, MagnetoAutoMatchTest,
                          ::testing::Combine (::testing::Values (0.0f, 1.0f, 2.0f),
                                              ::testing::Values (-12.0f, 0.0f, 24.0f)));

TEST (MagnetoTest, OutputSetsTheLevelOnTopOfTheAutoMatch)
{
    auto louder =
        test::createKind ("magneto", with (branchesOff, {{Magneto::drive, 12}, {Magneto::output, -6}}));
    EXPECT_NEAR (gainDb (*louder, 1000.0, 0.01), -6.0, 0.1);
}

TEST (MagnetoTest, ClipCompressesAsTheLevelRisesWhileEqIsLevelIndependent)
{
    const Settings midOnly = with (branchesOff, {{Magneto::midAmount, 12}}); // the mode comes next
    const auto levels = [&] (float mode)
    {
        std::vector<double> gains;
        for (const double amplitude : {0.003, 0.3, 1.0})
        {
            auto module = test::createKind ("magneto", with (midOnly, {{Magneto::midMode, mode}}));
            gains.push_back (gainDb (*module, 1000.0, amplitude));
        }
        return gains;
    };
    const auto clip = levels (0.0f);
    EXPECT_NEAR (clip[0], 0.0, 0.2); // the diodes hardly conduct
    EXPECT_LT (clip[1], clip[0] - 3.0);
    EXPECT_LT (clip[2], clip[1] - 3.0);
    const auto eq = levels (1.0f);
    EXPECT_NEAR (eq[0], 12.0, 0.5); // the band's amount at its frequency
    EXPECT_NEAR (eq[1], eq[0], 0.05);
    EXPECT_NEAR (eq[2], eq[0], 0.05);
    // Away from the band the EQ branch leaves the level alone.
    auto far = test::createKind ("magneto", with (midOnly, {{Magneto::midMode, 1}}));
    EXPECT_NEAR (gainDb (*far, 100.0, 0.3), 0.0, 0.5);
}

// The bell of gain g (from dB) and quality q at f0, at f: (s^2 + g s w0 / q + w0^2) /
// (s^2 + s w0 / q + w0^2) on the imaginary axis, in dB.
double bellDb (double f, double f0, double q, double gainDb)
{
    const double g = std::pow (10.0, gainDb / 20.0), w = 2.0 * test::pi * f, w0 = 2.0 * test::pi * f0;
    const std::complex<double> num (w0 * w0 - w * w, g * w * w0 / q), den (w0 * w0 - w * w, w * w0 / q);
    return test::dB (num / den);
}

TEST (MagnetoTest, AnEqBandCutsAndBoostsByItsAmountAlongTheBellOfItsQ)
{
    // The same small impulse through the circuit with the band in "EQ" and with it "Off": the ratio
    // of their spectra is what the band does. Eco quality: the band is linear, and the oversampling
    // cancels in the ratio. Well above a band in the kHz the core's leakage (about 1 mH per winding
    // against the primary) resonates with a boost's tank and bends the bell there, so the 1 kHz
    // band is held to it up to 1.25 times its frequency.
    constexpr int frames = 16384;
    const auto spectrumDb = [&] (const Settings& settings, const std::vector<double>& hz)
    {
        auto module = test::createKind ("magneto", with (settings, {{Magneto::quality, 0}}));
        test::Signals x{test::Signal (frames), test::Signal (frames)};
        x[0][0] = x[1][0] = 0.01f;
        test::runKind (*module, x, 512);
        const std::vector<double> h (x[0].begin(), x[0].end());
        std::vector<double> db;
        for (const double f : hz)
            db.push_back (test::dB (test::dft (h, f, magnetoRate)));
        return db;
    };
    const struct
    {
        int mode, freq, amount, q;
        float hz, quality;
        std::vector<double> ratios;
    } bands[] = {{Magneto::lowMode,
                  Magneto::lowFreq,
                  Magneto::lowAmount,
                  Magneto::lowQ,
                  150.0f,
                  1.5f,
                  {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0}},
                 {Magneto::midMode,
                  Magneto::midFreq,
                  Magneto::midAmount,
                  Magneto::midQ,
                  1000.0f,
                  3.0f,
                  {0.25, 0.5, 0.8, 0.9, 1.0, 1.1, 1.25}}};
    for (const auto& band : bands)
    {
        std::vector<double> hz;
        for (const double r : band.ratios)
            hz.push_back (band.hz * r);
        const Settings tuned = with (branchesOff, {{band.freq, band.hz}, {band.q, band.quality}});
        const auto off = spectrumDb (tuned, hz);
        for (const float amount : {-12.0f, -6.0f, 0.0f, 6.0f, 12.0f})
        {
            const auto on = spectrumDb (with (tuned, {{band.mode, 1}, {band.amount, amount}}), hz);
            for (std::size_t i = 0; i < hz.size(); ++i)
                EXPECT_NEAR (on[i] - off[i], bellDb (hz[i], band.hz, band.quality, amount), 0.35)
                    << band.hz << " Hz band at " << amount << " dB, at " << hz[i] << " Hz";
        }
    }
}

TEST (MagnetoTest, DeltaOfACleanCircuitIsAlmostSilentAndRemovedReadsVeryLow)
{
    auto module = test::createKind ("magneto", with (branchesOff, {{Magneto::delta, 1}}));
    EXPECT_LT (gainDb (*module, 1000.0, 0.5), -80.0);
    EXPECT_LT (module->meterValue (Magneto::removed), -80.0f);
    // Delta of a clipping branch is what the branch took away, and Removed says how much.
    auto clipping = test::createKind (
        "magneto",
        with (branchesOff, {{Magneto::midMode, 0}, {Magneto::midAmount, 12}, {Magneto::delta, 1}}));
    const double taken = gainDb (*clipping, 1000.0, 1.0);
    EXPECT_GT (taken, -10.0);
    EXPECT_NEAR (clipping->meterValue (Magneto::removed), taken, 0.5);
}

TEST (MagnetoTest, TheOnlyConductingBranchCarriesAllTheActivity)
{
    auto module =
        test::createKind ("magneto", with (branchesOff, {{Magneto::midMode, 0}, {Magneto::midAmount, 12}}));
    gainDb (*module, 1000.0, 1.0);
    const float removedDb = module->meterValue (Magneto::removed);
    EXPECT_LT (removedDb, -1.0f);
    EXPECT_NEAR (module->meterValue (Magneto::midActivity), removedDb, 0.01f);
    for (const auto meter : {Magneto::lowActivity, Magneto::highActivity, Magneto::overallActivity})
        EXPECT_EQ (module->meterValue (meter), -120.0f) << meter;
    EXPECT_EQ (module->meterValue (Magneto::meterCount), 0.0f);
    EXPECT_EQ (module->meterValue (-1), 0.0f);
}

TEST (MagnetoTest, SilenceStaysSilentAndReadsNothingRemoved)
{
    auto module = test::createKind ("magneto", {{Magneto::overallMode, 2}, {Magneto::drive, 24}});
    EXPECT_EQ (module->meterValue (Magneto::removed), -120.0f); // nothing played yet
    test::Signals x{test::Signal (4800, 0.0f), test::Signal (4800, 0.0f)};
    test::runKind (*module, x, 256);
    for (const auto& channel : x)
        for (const float v : channel)
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (module->meterValue (Magneto::removed), 0.0f);
    for (const auto meter :
         {Magneto::lowActivity, Magneto::midActivity, Magneto::highActivity, Magneto::overallActivity})
        EXPECT_EQ (module->meterValue (meter), -120.0f);
    // A block of no samples reads the same.
    float none = 0.0f;
    runModule (*module, {}, &none, &none, 0);
    EXPECT_EQ (module->meterValue (Magneto::removed), 0.0f);
}

TEST (MagnetoTest, QualityChangeDuringPlaybackKeepsTheLatencyAndAllocatesNothing)
{
    auto module = test::createKind ("magneto", {{Magneto::midAmount, 6}});
    EXPECT_EQ (module->latencySamples(), 25);
    EXPECT_EQ (module->maxLatencySamples(), 25);
    EXPECT_EQ (static_cast<Magneto&> (*module).factor(), 4);
    auto x =
        test::Signals{test::sine (9600, 440.0, magnetoRate, 0.5), test::sine (9600, 440.0, magnetoRate, 0.5)};
    const auto count = halvek::test::countAllocations (
        [&]
        {
            test::runKind (*module, x, 512);
            module->setParam (Magneto::quality, 2);
            test::runKind (*module, x, 512);
        });
    EXPECT_EQ (count.total(), 0);
    EXPECT_EQ (static_cast<Magneto&> (*module).factor(), 8);
    EXPECT_EQ (module->latencySamples(), 25);
    for (const auto& channel : x)
        for (const float v : channel)
            ASSERT_TRUE (std::isfinite (v));
    // Still the same 25 samples at the new factor.
    test::Signals noise{test::Signal (4800), test::Signal (4800)};
    for (std::size_t i = 0; i < 4800; ++i)
        noise[0][i] = noise[1][i] =
            (float)(0.1 * std::sin (0.37 * (double)i) * std::sin (0.0113 * (double)i * i));
    const auto dry = noise;
    test::runKind (*module, noise, 512);
    EXPECT_EQ (test::correlationDelay (dry[0], noise[0], 64), 25);
}

TEST (MagnetoTest, ChangesGlideWithAThirtyMillisecondTimeConstantUnlessTheyJump)
{
    const Settings quiet = with (branchesOff, {{Magneto::output, 0}});
    const auto levelAfterChange = [&] (BlockContext context)
    {
        auto module = test::createKind ("magneto", quiet);
        auto warm = test::Signals{test::sine (4800, 1000.0, magnetoRate, 0.01),
                                  test::sine (4800, 1000.0, magnetoRate, 0.01)};
        test::runKind (*module, warm, 48);
        module->setParam (Magneto::output, -12.0f);
        // Level per 1 ms block (48 samples: a whole number of periods) over the next 100 ms.
        std::vector<double> levels;
        auto x = test::Signals{test::sine (4800, 1000.0, magnetoRate, 0.01),
                               test::sine (4800, 1000.0, magnetoRate, 0.01)};
        for (int b = 0; b < 100; ++b)
        {
            float* l = x[0].data() + b * 48;
            float* r = x[1].data() + b * 48;
            runModule (*module, context, l, r, 48);
            context.rampMode = 0;
        }
        for (int b = 0; b < 100; ++b)
        {
            // The 25-sample delay puts the block's gain 25 samples later; measure away from the edge.
            levels.push_back (
                test::toDb (test::toneAmplitude (x[0], b * 48, 48, 1000.0, magnetoRate) / 0.01));
        }
        return levels;
    };
    const auto glide = levelAfterChange ({});
    // -12 (1 - e^(-t / 30 ms)) at the block ends; 1 ms blocks and the 25-sample delay blur it by a block.
    EXPECT_NEAR (glide[31], -12.0 * (1.0 - std::exp (-1.0)), 0.6);
    EXPECT_NEAR (glide[99], -12.0 * (1.0 - std::exp (-100.0 / 30.0)), 0.6);
    EXPECT_GT (glide[5], -4.0);
    const auto jump = levelAfterChange ({1, 0, false, {}});
    EXPECT_NEAR (jump[5], -12.0, 0.05);
    // A ramp request over 960 samples: linear in dB, halfway after 480.
    const auto ramp = levelAfterChange ({2, 960, false, {}});
    EXPECT_NEAR (ramp[9], -6.0, 0.7);
    EXPECT_NEAR (ramp[30], -12.0, 0.05);
}

TEST (MagnetoTest, BypassContinuesTheDryTimelineOfTheProcessedBlocks)
{
    auto module = test::createKind ("magneto", {{Magneto::midAmount, 6}});
    test::Signals x{test::Signal (9600), test::Signal (9600)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
    {
        x[0][i] = (float)(0.3 * std::sin (0.05 * (double)i));
        x[1][i] = (float)(0.2 * std::sin (0.021 * (double)i));
    }
    const auto dry = x;
    for (int start = 0; start < 9600; start += 480)
    {
        module->bypassed.store (start >= 4800);
        runModule (*module, {}, x[0].data() + start, x[1].data() + start, 480);
    }
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 4800; i < 9600; ++i)
            ASSERT_EQ (x[c][i], dry[c][i - 25]) << c << " " << i;
}

TEST (MagnetoTest, ValuesOutsideTheCatalogueRangesPlayAsTheirNearestLimit)
{
    // A zero source, frequency or Q would break the logarithmic glide: they are held to the ranges.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Settings wild{{Magneto::source, 0.0f},     {Magneto::midFreq, -5.0f}, {Magneto::midQ, 0.0f},
                        {Magneto::midAmount, 90.0f}, {Magneto::lowFreq, 1e9f},  {Magneto::character, 17.0f},
                        {Magneto::drive, nan}};
    const Settings limits{{Magneto::source, 50.0f},     {Magneto::midFreq, 30.0f},
                          {Magneto::midQ, 0.5f},        {Magneto::midAmount, 24.0f},
                          {Magneto::lowFreq, 16000.0f}, {Magneto::character, 4.0f},
                          {Magneto::drive, 0.0f}};
    const auto render = [] (const Settings& settings, bool glideThere)
    {
        auto module = test::createKind ("magneto", glideThere ? Settings{} : settings);
        auto x = test::Signals{test::sine (9600, 200.0, magnetoRate, 0.8),
                               test::sine (9600, 300.0, magnetoRate, 0.8)};
        if (glideThere)
            for (const auto& [index, value] : settings)
                module->setParam (index, value);
        test::runKind (*module, x, 256);
        return x;
    };
    const auto expected = render (limits, false);
    EXPECT_EQ (render (wild, false), expected);
    const auto glided = render (wild, true);
    for (const auto& channel : glided)
        for (const float v : channel)
            ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (glided, render (limits, true));
}
TEST (MagnetoTest, SettingsAtTheEndsOfTheRangesStayStable)
{
    // Loud noise through circuits built from range ends, where switched-off parts meet extreme
    // values; with Auto Match the output stays near the input's level at every quality, but for
    // what a band boosting by its full 24 dB adds.
    const Settings corners[] = {
        {{Magneto::overallMode, 0}, {Magneto::overallAmount, -24}, {Magneto::source, 2000}},
        {{Magneto::overallMode, 1}, {Magneto::overallAmount, -24}, {Magneto::character, 4}},
        {{Magneto::overallMode, 3},
         {Magneto::overallAmount, 24},
         {Magneto::drive, 24},
         {Magneto::source, 50}},
        {{Magneto::lowMode, 2},
         {Magneto::lowFreq, 30},
         {Magneto::lowQ, 0.5f},
         {Magneto::lowAmount, -24},
         {Magneto::character, 0}},
        {{Magneto::highMode, 1},
         {Magneto::highFreq, 16000},
         {Magneto::highQ, 4},
         {Magneto::highAmount, 24},
         {Magneto::lowcut, 2}},
        {{Magneto::midMode, 0},
         {Magneto::midFreq, 30},
         {Magneto::midQ, 4},
         {Magneto::midAmount, 24},
         {Magneto::character, 3},
         {Magneto::drive, -12}},
    };
    std::mt19937 random (23);
    std::normal_distribution<float> noise (0.0f, 0.5f);
    for (const float quality : {0.0f, 1.0f, 2.0f})
        for (std::size_t c = 0; c < std::size (corners); ++c)
        {
            auto module = test::createKind ("magneto", with (corners[c], {{Magneto::quality, quality}}));
            test::Signals x{test::Signal (4800), test::Signal (4800)};
            for (auto& channel : x)
                for (auto& v : channel)
                    v = noise (random);
            test::runKind (*module, x, 512);
            double peak = 0.0;
            for (const auto& channel : x)
                for (const float v : channel)
                    peak = std::isfinite (v) ? std::max (peak, (double)std::abs (v)) : 1e30;
            const bool boosting = c == 4;
            EXPECT_LT (peak, boosting ? 8.0 * std::pow (10.0, 24.0 / 20.0) : 8.0)
                << "corner " << c << " quality " << quality;
        }
}
} // namespace
} // namespace halvek::fx
