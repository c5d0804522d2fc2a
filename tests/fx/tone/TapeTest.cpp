// The tape against its definitions computed here in double: the "Kontakt" curve's harmonics through
// its fitted filters, the small-signal responses of both voicings, the "Hysteresis" calibration and
// drive law, and the latency a voicing switch reports, plays and bypasses with.
#include "fx/tone/Tape.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <limits>

namespace halvek::fx
{
namespace
{
constexpr double tapeRate = 48000.0;
constexpr double k0 = 3.534, g = 2.053;

// Cookbook biquad responses written out in double.
std::complex<double> cookbook (int type, double hz, double gainDb, double q, double at)
{
    hz = std::min (hz, 0.45 * tapeRate);
    const double w0 = 2.0 * test::pi * hz / tapeRate, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0), sa = 2.0 * std::sqrt (a) * alpha;
    double b[3], d[3];
    if (type == 3 || type == 4) // high-pass, low-pass
    {
        const double s = type == 3 ? -1.0 : 1.0;
        b[0] = (1 - s * cw) / 2;
        b[1] = s * (1 - s * cw);
        b[2] = b[0];
        d[0] = 1 + alpha;
        d[1] = -2 * cw;
        d[2] = 1 - alpha;
    }
    else // 1 low shelf, 2 high shelf
    {
        const double s = type == 1 ? 1.0 : -1.0;
        b[0] = a * ((a + 1) - s * (a - 1) * cw + sa);
        b[1] = s * 2 * a * ((a - 1) - s * (a + 1) * cw);
        b[2] = a * ((a + 1) - s * (a - 1) * cw - sa);
        d[0] = (a + 1) + s * (a - 1) * cw + sa;
        d[1] = -s * 2 * ((a - 1) + s * (a + 1) * cw);
        d[2] = (a + 1) + s * (a - 1) * cw - sa;
    }
    return test::biquadResponse (b[0] / d[0], b[1] / d[0], b[2] / d[0], d[1] / d[0], d[2] / d[0], at,
                                 tapeRate);
}

// The filter chain of "Kontakt" at `rolloff` and `tone`, at frequency `at`.
std::complex<double> kontaktFilters (double rolloff, double tone, double at)
{
    const double o = rolloff < 12000.0 ? 0.0 : (std::min (rolloff, 20000.0) - 12000.0) / 4000.0;
    double shelfHz, shelfDb, shelfQ, lowHz, lowQ;
    if (o < 1.0)
    {
        shelfHz = 12498 + (13765 - 12498) * o, shelfDb = -13.29 + (-3.27 + 13.29) * o;
        shelfQ = 0.702 + (0.731 - 0.702) * o;
        lowHz = 20181 + (21001 - 20181) * o, lowQ = 0.435 + (0.388 - 0.435) * o;
    }
    else
    {
        shelfHz = 13765, shelfDb = -3.27 * (2.0 - o), shelfQ = 0.731;
        lowHz = 21001 + (21946 - 21001) * (o - 1.0), lowQ = 0.388 + (0.466 - 0.388) * (o - 1.0);
    }
    auto h = cookbook (3, 28.22, 0, 0.634, at) * cookbook (3, 8.87, 0, 1.306, at) *
             cookbook (4, lowHz, 0, lowQ, at);
    if (shelfDb != 0.0)
        h *= cookbook (2, shelfHz, shelfDb, shelfQ, at);
    const double toneDb = (3.0 - 6.0 * tone) * 0.964;
    if (toneDb != 0.0)
        h *= cookbook (1, 1548, toneDb, 0.492, at);
    return h;
}

// The "Kontakt" curve and its gains in double, at drive `driveDb` and trim 0.
double kontaktCurve (double x, double driveDb)
{
    const double d = std::pow (10.0, driveDb / 20.0);
    const double out =
        std::pow (1.0 + (driveDb / 48.0) * 1000000.0 / 15874000.0, 3.0) * std::pow (10.0, 0.864 / 20.0) / d;
    const double u = std::min (std::abs (x) * d / k0, 4.0);
    return std::copysign (k0 * std::pow (std::tanh (std::pow (u, g)), 1.0 / g) * out, x);
}

double fundamentalDb (const test::Signal& x, int from, int count, double hz)
{
    return test::toDb (test::toneAmplitude (x, from, count, hz, tapeRate));
}

TEST (TapeTest, KontaktHarmonicsFollowTheCurveThroughItsFilters)
{
    constexpr int frames = 96000, from = 48000, count = 48000; // the 8.87 Hz high-pass settles first
    for (const double driveDb : {0.0, 12.0, 25.0})
        for (const double level : {0.05, 0.4, 1.0})
        {
            auto module = test::createKind ("tape", {{Tape::drive, (float)driveDb}, {Tape::voicing, 1}});
            test::Signals x{test::sine (frames, 1000.0, tapeRate, level),
                            test::sine (frames, 1000.0, tapeRate, level)};
            std::vector<double> curve (frames);
            for (int i = 0; i < frames; ++i)
                curve[(std::size_t)i] =
                    kontaktCurve (level * std::sin (2.0 * test::pi * 1000.0 * i / tapeRate), driveDb);
            test::runKind (*module, x, 512);
            for (int h = 1; h <= 15; ++h)
            {
                const double hz = 1000.0 * h;
                const double expected = test::toDb (test::toneAmplitude (curve, from, count, hz, tapeRate)) +
                                        test::dB (kontaktFilters (20000, 0.5, hz));
                if (expected < -80.0)
                    continue;
                EXPECT_NEAR (fundamentalDb (x[0], from, count, hz), expected, 0.05)
                    << "drive " << driveDb << " level " << level << " harmonic " << h;
            }
        }
}

// Small-signal responses: "Kontakt" is its curve's slope at 0 times its filters; a case lists the
// settings and the frequencies checked.
struct KontaktCase
{
    float rolloff, tone;
};

TEST (TapeTest, KontaktSmallSignalResponseFollowsRolloffAndTone)
{
    const KontaktCase cases[] = {
        {20000, 0.5f}, // HF shelf and tone shelf off
        {12000, 0.5f}, // the shelf cuts 13.29 dB around 12498 Hz
        {11000, 0.5f}, // below 12000 acts as 12000
        {14000, 0.5f}, {16000, 0.5f}, {18000, 0.0f}, {20000, 1.0f}, {16000, 0.25f},
    };
    // The filters settle within tens of milliseconds: 0.2 s, measured over its last 0.1 s (whole
    // periods of every test frequency), reads every case as closely as a second did.
    constexpr int frames = 9600, from = 4800, count = 4800;
    const double slope = std::pow (10.0, 0.864 / 20.0); // tanh(u^g)^(1/g) ~ u near 0
    for (const auto& c : cases)
    {
        // One module per case, reset between the tones (a reset plays as a fresh module does):
        // preparing a tape calibrates its other voicing, which costs more than a tone.
        auto module =
            test::createKind ("tape", {{Tape::voicing, 1}, {Tape::rolloff, c.rolloff}, {Tape::tone, c.tone}});
        for (const double hz : {40.0, 200.0, 1000.0, 5000.0, 10000.0, 12500.0, 16000.0, 19000.0})
        {
            module->reset();
            test::Signals x{test::sine (frames, hz, tapeRate, 1e-3), test::sine (frames, hz, tapeRate, 1e-3)};
            test::runKind (*module, x, 480);
            const double expected =
                test::toDb (1e-3 * slope) + test::dB (kontaktFilters (c.rolloff, c.tone, hz));
            EXPECT_NEAR (fundamentalDb (x[1], from, count, hz), expected, 0.02)
                << "rolloff " << c.rolloff << " tone " << c.tone << " at " << hz;
        }
    }
}

TEST (TapeTest, HysteresisIsUnityAtSmallSignalAndItsDriveLawIsThirtyFortyEighths)
{
    constexpr int frames = 19200, from = 9600, count = 9600;
    const auto level = [&] (float driveDb, double amplitude, float tone = 1.0f)
    {
        auto module = test::createKind ("tape", {{Tape::drive, driveDb}, {Tape::tone, tone}});
        test::Signals x{test::sine (frames, 1000.0, tapeRate, amplitude),
                        test::sine (frames, 1000.0, tapeRate, amplitude)};
        test::runKind (*module, x, 256);
        return fundamentalDb (x[0], from, count, 1000.0) - test::toDb (amplitude);
    };
    EXPECT_NEAR (level (0.0f, 0.01), 0.0, 0.1);
    // Well below saturation: even the stage's input after 24 dB of drive stays under 2e-3.
    EXPECT_NEAR (level (24.0f, 1e-4) - level (0.0f, 1e-4), 15.0, 0.1);
    // Above 48 dB the drive acts as 48 dB (the catalogue stops at 25; stored states may not).
    EXPECT_EQ (level (60.0f, 0.05), level (48.0f, 0.05));
}

TEST (TapeTest, HysteresisToneShelfCutsTheTopAndToneOneLeavesItOut)
{
    constexpr int frames = 19200, from = 9600, count = 9600;
    for (const double hz : {500.0, 4000.0, 12000.0})
    {
        const auto run = [&] (float t)
        {
            auto module = test::createKind ("tape", {{Tape::tone, t}});
            test::Signals x{test::sine (frames, hz, tapeRate, 0.005),
                            test::sine (frames, hz, tapeRate, 0.005)};
            test::runKind (*module, x, 256);
            return fundamentalDb (x[0], from, count, hz);
        };
        const double withoutShelf = run (1.0f); // the same for every tone below
        for (const float tone : {0.0f, 0.5f, 1.0f})
        {
            const double expected =
                tone == 1.0f ? 0.0 : test::dB (cookbook (2, 4000, (1.0 - tone) * -6.0, 0.707, hz));
            EXPECT_NEAR (run (tone) - withoutShelf, expected, 0.02) << tone << " at " << hz;
        }
    }
}

TEST (TapeTest, KontaktDriveAboveFortyEightActsAsFortyEight)
{
    const auto render = [] (float driveDb)
    {
        auto module = test::createKind ("tape", {{Tape::drive, driveDb}, {Tape::voicing, 1}});
        test::Signals x{test::sine (4800, 300.0, tapeRate, 0.3), test::sine (4800, 700.0, tapeRate, 0.3)};
        test::runKind (*module, x, 256);
        return x;
    };
    EXPECT_EQ (render (100.0f), render (48.0f));
    EXPECT_NE (render (30.0f), render (48.0f));
}

TEST (TapeTest, VoicingSwitchMovesTheLatencyAndBumpsTheEpochOnce)
{
    Tape tape;
    EXPECT_EQ (tape.latencySamples(), 24);
    EXPECT_EQ (tape.maxLatencySamples(), 24);
    struct Step
    {
        float value;
        int latency, epoch;
    };
    const Step steps[] = {{1.0f, 0, 1},
                          {1.0f, 0, 1},
                          {0.8f, 0, 1},
                          {0.0f, 24, 2},
                          {0.3f, 24, 2},
                          {1.0f, 0, 3},
                          {std::numeric_limits<float>::quiet_NaN(), 24, 4},
                          {0.0f, 24, 4}};
    for (const auto& s : steps)
    {
        tape.setParam (Tape::voicing, s.value);
        EXPECT_EQ (tape.latencySamples(), s.latency) << s.value;
        EXPECT_EQ (tape.latencyEpoch.load(), s.epoch) << s.value;
    }
    tape.setParam (Tape::drive, 10.0f); // other parameters leave the latency alone
    EXPECT_EQ (tape.latencyEpoch.load(), 4);
}

TEST (TapeTest, ImpulseDelayIsTheReportedLatencyInBothVoicings)
{
    for (const float voicing : {0.0f, 1.0f})
    {
        auto module = test::createKind ("tape", {{Tape::voicing, voicing}});
        test::Signals x{test::Signal (2048), test::Signal (2048)};
        x[0][100] = x[1][100] = 0.01f;
        test::runKind (*module, x, 64);
        const auto peak = std::max_element (x[0].begin(), x[0].end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - x[0].begin() - 100, module->latencySamples()) << voicing;
    }
}

TEST (TapeTest, ASwitchPlaysTheNewDelayFromTheNextBlockAndBypassContinuesTheDryTimeline)
{
    auto module = test::createKind ("tape", {{Tape::drive, 6.0f}});
    const auto input = test::sine (4096, 440.0, tapeRate, 0.3);
    test::Signals x{input, input};
    const auto block = [&] (int from, int n)
    { runModule (*module, {}, x[0].data() + from, x[1].data() + from, n); };
    block (0, 1024); // "Hysteresis"
    module->bypassed.store (true);
    block (1024, 1024); // bypassed: the dry signal 24 samples late, seamlessly after the processed part
    for (int i = 1024; i < 2048; ++i)
        ASSERT_EQ (x[0][(std::size_t)i], input[(std::size_t) (i - 24)]) << i;
    module->setParam (Tape::voicing, 1.0f);
    block (2048, 1024); // still bypassed, now at delay 0
    for (int i = 2048; i < 3072; ++i)
        ASSERT_EQ (x[1][(std::size_t)i], input[(std::size_t)i]) << i;
    module->bypassed.store (false);
    block (3072, 1024); // "Kontakt": no delay
    EXPECT_EQ (test::correlationDelay (test::Signal (input.begin() + 3072, input.end()),
                                       test::Signal (x[0].begin() + 3072, x[0].end()), 64),
               0);
}

TEST (TapeTest, ResetClearsTheSignalStateAndKeepsTheSettings)
{
    auto module = test::createKind ("tape", {{Tape::drive, 20.0f}, {Tape::tone, 0.1f}});
    test::Signals first{test::sine (4800, 250.0, tapeRate, 0.5), test::sine (4800, 250.0, tapeRate, 0.5)};
    auto second = first;
    test::runKind (*module, first, 256);
    module->reset();
    test::runKind (*module, second, 256);
    EXPECT_EQ (first, second);
}

TEST (TapeTest, TheLargestFiniteSamplesLeaveFiniteOutputInBothVoicings)
{
    const float largest = std::numeric_limits<float>::max();
    for (const float voicing : {0.0f, 1.0f})
    {
        auto module =
            test::createKind ("tape", {{Tape::drive, 25.0f}, {Tape::tone, 0.0f}, {Tape::voicing, voicing}});
        test::Signals x{test::sine (4800, 180.0, tapeRate, 0.5), test::sine (4800, 180.0, tapeRate, 0.5)};
        for (int i = 1000; i < 1300; ++i)
            x[(std::size_t) (i % 2)][(std::size_t)i] = (i % 3 == 0 ? -largest : largest);
        test::runKind (*module, x, 128);
        for (const auto& channel : x)
            for (const float v : channel)
                ASSERT_TRUE (std::isfinite (v)) << voicing;
        EXPECT_LT (std::abs (x[0].back()), 10.0f) << voicing; // and it comes back to a normal level
    }
}
} // namespace
} // namespace halvek::fx
