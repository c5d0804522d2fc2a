// The valve equaliser against its sections computed apart in double: frequency responses from the
// analog prototypes on the bilinear map, the soft clip and waveshaper harmonics from their
// formula, the soft-clip table, the output compensation, the impulse delay and the bypass replay.
#include "fx/tone/ValveEq.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace halvek::fx
{
namespace
{
using C = std::complex<double>;
constexpr double valveEqRate = 48000.0, fs4 = 4.0 * valveEqRate;

// The attitude rows used here: drive dB, coupling Hz, low-pass Hz and Q, bell Hz, dB and Q, c7..c9.
struct Attitude
{
    double drive, coupling, lowPass, lowPassQ, bell, bellDb, bellQ, c7, c8, c9;
};
constexpr Attitude row0{0,        0.01,       400000,   0.70934, 30000, -0.000164759,
                        0.804015, -0.0131156, -0.16327, 0.205549};
constexpr Attitude row3{6.04471,  4.83918,  54811.8, 0.527116,   15304.6,
                        0.377391, 0.213583, 0.0388,  -0.0414371, 0.0163809};
constexpr Attitude row5{12.9754, 7.47885,  39319,    0.3,         7341.47,
                        1.46132, 0.732033, 0.112121, -0.00804442, -0.00392662};

enum class Shape
{
    highPass,  // second order, corner and Q
    lowPass,   // second order
    lowShelf,  // gain dB at DC, corner at the half-gain point
    highShelf, // gain dB at the top
    bell,      // gain dB at the centre
    onePoleHighPass
};

struct Stage
{
    Shape shape;
    double hz, db = 0.0, q = 0.70710678;
};

// The analog prototype of a stage on the bilinear map at four times the rate. Shelves prewarp at
// their midpoint frequency (corner / sqrt(A) for a low shelf, corner x sqrt(A) for a high shelf),
// everything else at the corner; nothing is warped beyond 0.49 of the rate.
C response (const Stage& stage, double hz)
{
    const double a = std::pow (10.0, stage.db / 40.0), q = stage.q;
    const auto s = [&] (double warpHz, double scale)
    {
        const double w = std::min (0.49 * fs4, warpHz);
        return test::bilinearS (hz, w, fs4, scale);
    };
    switch (stage.shape)
    {
    case Shape::highPass:
    {
        const C x = s (stage.hz, 1.0);
        return x * x / (x * x + x / q + 1.0);
    }
    case Shape::lowPass:
    {
        const C x = s (stage.hz, 1.0);
        return 1.0 / (x * x + x / q + 1.0);
    }
    case Shape::lowShelf:
    {
        const C x = s (stage.hz / std::sqrt (a), std::sqrt (a));
        return a * (x * x + std::sqrt (a) / q * x + a) / (a * x * x + std::sqrt (a) / q * x + 1.0);
    }
    case Shape::highShelf:
    {
        const C x = s (stage.hz * std::sqrt (a), 1.0 / std::sqrt (a));
        return a * (a * x * x + std::sqrt (a) / q * x + 1.0) / (x * x + std::sqrt (a) / q * x + a);
    }
    case Shape::bell:
    {
        const C x = s (stage.hz, 1.0);
        return (x * x + x * a / q + 1.0) / (x * x + x / (a * q) + 1.0);
    }
    case Shape::onePoleHighPass:
    {
        const C x = s (stage.hz, 1.0);
        return x / (x + 1.0);
    }
    }
    return 1.0;
}

// The valve stage's filters before the clipper (coupling, tone low-pass, tone bell) and after it
// (DC blocker, low bell, top shelf).
std::vector<Stage> beforeClip (const Attitude& r)
{
    return {{Shape::onePoleHighPass, r.coupling},
            {Shape::lowPass, r.lowPass, 0.0, r.lowPassQ},
            {Shape::bell, r.bell, r.bellDb, r.bellQ}};
}

std::vector<Stage> afterClip()
{
    return {{Shape::onePoleHighPass, 4.066979885101318},
            {Shape::bell, 33.50400161743164, 40.0 * 0.021781350672245025, 0.19630099833011627},
            {Shape::highShelf, 24937.0, 40.0 * 0.04099650084972382, 0.6084539890289307}};
}

C chain (const std::vector<Stage>& stages, double hz)
{
    C h = 1.0;
    for (const auto& stage : stages)
        h *= response (stage, hz);
    return h;
}

struct ResponseCase
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
    std::vector<Stage> equaliser; // the enabled shelf and pass sections
    const Attitude* attitude;
    double gainDb; // input + drive + output dB
};

std::vector<ResponseCase> responseCases()
{
    const double blendedCorner = std::sqrt (76.4346 * 155.861), blendedQ = std::sqrt (0.49708 * 0.496633);
    return {
        {"defaults", {}, {}, &row0, 0.0},
        {"hpf 20", {{ValveEq::hpf, 1}}, {{Shape::highPass, 18.4064, 0, 0.331713}}, &row0, 0.0},
        {"hpf 40", {{ValveEq::hpf, 2}}, {{Shape::highPass, 38.5914, 0, 0.341138}}, &row0, 0.0},
        {"boost 10 at 70",
         {{ValveEq::bassBoost, 10}, {ValveEq::boostFreq, 0}},
         {{Shape::lowShelf, 76.4346, 7.96152, 0.49708}},
         &row0,
         0.0},
        {"boost 4 at 140",
         {{ValveEq::bassBoost, 4}},
         {{Shape::lowShelf, 980.9, 1.47265, 0.518907}},
         &row0,
         0.0},
        {"boost 10 halfway",
         {{ValveEq::bassBoost, 10}, {ValveEq::boostFreq, 0.5f}},
         {{Shape::lowShelf, blendedCorner, (7.96152 + 7.93365) / 2, blendedQ}},
         &row0,
         0.0},
        {"cut 7 at 0.4",
         {{ValveEq::bassCut, 7}, {ValveEq::cutFreq, 0}},
         {{Shape::lowShelf, 448.531, -5.67226, 0.496273}},
         &row0,
         0.0},
        {"top 6 at 0.7",
         {{ValveEq::topShelf, 6}, {ValveEq::topFreq, 0}},
         {{Shape::highShelf, 281.052, 3.51983, 0.493263}, {Shape::highShelf, 25653.8, -3.51983, 0.619907}},
         &row0,
         0.0},
        {"top 10 at 1.2",
         {{ValveEq::topShelf, 10}},
         {{Shape::highShelf, 1048.46, 6.81891, 0.471036}, {Shape::highShelf, 27796.1, -6.81891, 0.597101}},
         &row0,
         0.0},
        {"air 5", {{ValveEq::air, 5}}, {{Shape::highShelf, 10694.7, 2.7327, 0.472881}}, &row0, 0.0},
        {"attitude 4 with everything",
         {{ValveEq::attitude, 3},
          {ValveEq::hpf, 2},
          {ValveEq::bassBoost, 8},
          {ValveEq::bassCut, 3},
          {ValveEq::topShelf, 9},
          {ValveEq::air, 1},
          {ValveEq::input, 4},
          {ValveEq::trim, 9}},
         {{Shape::highPass, 38.5914, 0, 0.341138},
          {Shape::lowShelf, 297.655, 4.51472, 0.51524},
          {Shape::lowShelf, 1284.51, -3.15293, 0.495758},
          {Shape::highShelf, 766.474, 5.81821, 0.471036},
          {Shape::highShelf, 27796.1, -5.81821, 0.597101},
          {Shape::highShelf, 22371.9, 0.353185, 0.454047}},
         &row3,
         -4.5 + 6.04471 - 5.0},
        {"MAX compensated and padded",
         {{ValveEq::attitude, 5},
          {ValveEq::attComp, 1},
          {ValveEq::pad, 1},
          {ValveEq::input, 20},
          {ValveEq::trim, 27}},
         {},
         &row5,
         8.0 + 12.9754 + (1.5 - 6.0 - 12.9754)},
    };
}

// How long each test tone runs, and where the whole periods measured at its end begin. The slow
// poles of the chain (coupling, DC blocker, low bell and shelves: a few Hz to tens) leave a start
// transient whose leak into the tone's bin falls fast with the tone's distance from them: the
// lowest tone needs half a second, the upper ones a tenth, to read every case within 0.0015 dB and
// 0.003 degrees of the sections (a second everywhere gave 0.0012 dB).
struct ToneLength
{
    double hz;
    int frames, from;
};
constexpr ToneLength toneLengths[] = {{20.0, 24000, 12000}, {50.0, 14400, 9600},  {100.0, 12000, 7200},
                                      {300.0, 7200, 4800},  {1000.0, 4800, 2400}, {3000.0, 4800, 2400},
                                      {8000.0, 4800, 2400}, {15000.0, 4800, 2400}};

TEST (ValveEqTest, SmallSignalResponseIsTheSectionsComputedApart)
{
    for (const auto& c : responseCases())
        for (const auto& [hz, frames, from] : toneLengths)
        {
            const int count = frames - from;
            auto module = test::createKind ("valve_eq", c.settings);
            test::Signals x{test::sine (frames, hz, valveEqRate, 1e-3),
                            test::sine (frames, hz, valveEqRate, 1e-3, 0.3)};
            const auto dry = x;
            test::runKind (*module, x, 512);
            const C expected = std::pow (10.0, c.gainDb / 20.0) * chain (c.equaliser, hz) *
                               chain (beforeClip (*c.attitude), hz) * chain (afterClip(), hz) *
                               std::pow (test::oversamplerAmplitude (hz, valveEqRate), 2.0) *
                               std::polar (1.0, -2.0 * test::pi * hz * ValveEq::latency / valveEqRate);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const C got = test::phasor (x[ch], from, count, hz, valveEqRate) /
                              test::phasor (dry[ch], from, count, hz, valveEqRate);
                EXPECT_NEAR (test::dB (got), test::dB (expected), 0.01) << c.name << " at " << hz;
                EXPECT_NEAR (std::arg (got / expected) * 180.0 / test::pi, 0.0, 0.1)
                    << c.name << " at " << hz;
            }
        }
}

TEST (ValveEqTest, AGlideThroughSteppedAndBlendedControlsEndsOnTheNewSettings)
{
    constexpr int frames = 96000, from = 72000, count = 24000;
    for (const double hz : {30.0, 150.0, 1000.0})
    {
        auto module = test::createKind ("valve_eq", {{ValveEq::boostFreq, 0}});
        test::Signals x{test::sine (frames, hz, valveEqRate, 1e-3),
                        test::sine (frames, hz, valveEqRate, 1e-3)};
        const auto dry = x;
        // Half a second as set, then a ramp request over 0.4 s to the new settings.
        test::Signals first{test::Signal (x[0].begin(), x[0].begin() + 24000),
                            test::Signal (x[1].begin(), x[1].begin() + 24000)};
        test::runKind (*module, first, 512);
        module->setParam (ValveEq::bassBoost, 10);
        module->setParam (ValveEq::boostFreq, 1);
        module->setParam (ValveEq::hpf, 2);
        test::Signals rest{test::Signal (x[0].begin() + 24000, x[0].end()),
                           test::Signal (x[1].begin() + 24000, x[1].end())};
        BlockContext ramp{2, 19200};
        test::runKind (*module, rest, 512, ramp);
        std::copy (rest[0].begin(), rest[0].end(), x[0].begin() + 24000);

        const std::vector<Stage> after{{Shape::highPass, 38.5914, 0, 0.341138},
                                       {Shape::lowShelf, 155.861, 7.93365, 0.496633}};
        const C expected = chain (after, hz) * chain (beforeClip (row0), hz) * chain (afterClip(), hz) *
                           std::pow (test::oversamplerAmplitude (hz, valveEqRate), 2.0) *
                           std::polar (1.0, -2.0 * test::pi * hz * ValveEq::latency / valveEqRate);
        const C got = test::phasor (x[0], from, count, hz, valveEqRate) /
                      test::phasor (dry[0], from, count, hz, valveEqRate);
        EXPECT_NEAR (test::dB (got), test::dB (expected), 0.01) << hz;
        EXPECT_NEAR (std::arg (got / expected) * 180.0 / test::pi, 0.0, 0.1) << hz;
    }
}

// The soft clip and waveshaper of the valve stage on a stage value y, in double from the formula.
double shaper (const Attitude& r, double y)
{
    const double scale = 2.408489942550659, p = 7.100890159606934;
    const double a = std::abs (y) / scale;
    const double s = std::copysign (a / std::pow (1.0 + std::pow (a, p), 1.0 / p), y);
    return scale * (s + r.c7 * s * s + r.c8 * s * std::abs (s) + r.c9 * s * s * s);
}

TEST (ValveEqTest, SoftClipAndWaveshaperHarmonicsFollowTheirFormula)
{
    constexpr int frames = 19200, from = 9600, count = 9600;
    struct Case
    {
        int attitude, input;
        double amplitude;
        const Attitude* row;
    };
    const Case cases[] = {{0, 10, 0.8, &row0}, {0, 20, 0.9, &row0}, {3, 10, 0.6, &row3},
                          {5, 10, 0.4, &row5}, {5, 15, 0.7, &row5}, {5, 20, 1.9, &row5}};
    const double inputDb[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.75, 1.5, 2.25, 3, 4, 5, 6, 7, 7.5, 8};
    int total = 0;
    for (const auto& c : cases)
    {
        auto module = test::createKind (
            "valve_eq", {{ValveEq::attitude, (float)c.attitude}, {ValveEq::input, (float)c.input}});
        test::Signals x{test::sine (frames, 1000.0, valveEqRate, c.amplitude),
                        test::sine (frames, 1000.0, valveEqRate, c.amplitude)};
        test::runKind (*module, x, 512);

        const double drive = std::pow (10.0, c.row->drive / 20.0);
        const double swing = c.amplitude * std::pow (10.0, inputDb[c.input] / 20.0) * drive *
                             std::abs (chain (beforeClip (*c.row), 1000.0)) *
                             test::oversamplerAmplitude (1000.0, valveEqRate);
        // Harmonics of the curve from 8192 points of one period of the stage value.
        constexpr int points = 8192;
        int compared = 0;
        for (int k = 1; k <= 10; ++k)
        {
            C sum = 0.0;
            for (int j = 0; j < points; ++j)
            {
                const double theta = 2.0 * test::pi * j / points;
                sum += shaper (*c.row, swing * std::sin (theta)) * std::polar (1.0, -k * theta);
            }
            const double expected =
                test::toDb (2.0 * std::abs (sum) / points * std::abs (chain (afterClip(), 1000.0 * k)) *
                            test::oversamplerAmplitude (1000.0 * k, valveEqRate));
            if (expected < -80.0)
                continue;
            ++compared;
            EXPECT_NEAR (test::toDb (test::toneAmplitude (x[0], from, count, 1000.0 * k, valveEqRate)),
                         expected, 0.05)
                << "attitude " << c.attitude << " input " << c.input << " harmonic " << k;
        }
        EXPECT_GE (compared, 2);
        total += compared;
    }
    EXPECT_GE (total, 25);
}

TEST (ValveEqTest, TheSoftClipTableAndItsReadingMatchTheFormula)
{
    const double p = 7.100890159606934;
    const auto formula = [p] (double a) { return a / std::pow (1.0 + std::pow (a, p), 1.0 / p); };
    const auto& table = ValveEq::softClipTable();
    ASSERT_EQ (table.size(), 4098u);
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_NEAR (table[i], formula (i / 512.0), 1e-12) << i;

    std::mt19937 random (9);
    std::uniform_real_distribution<double> magnitude (0.0, 12.0);
    for (int i = 0; i < 5000; ++i)
    {
        const double a = magnitude (random);
        ASSERT_NEAR (ValveEq::softClip (a), formula (a), 1e-5) << a;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double a, expected;
    } edges[] = {{0.0, 0.0},  {8.0, formula (8.0)}, {7.9999, formula (7.9999)},
                 {1e30, 1.0}, {inf, 1.0},           {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& e : edges)
        EXPECT_NEAR (ValveEq::softClip (e.a), e.expected, 1e-5) << e.a;
}

TEST (ValveEqTest, AnyBassBoostAboveZeroEnablesItsShelf)
{
    const auto levelAt20Hz = [] (std::vector<std::pair<int, float>> settings)
    {
        auto module = test::createKind ("valve_eq", settings);
        test::Signals x{test::sine (48000, 20.0, valveEqRate, 1e-3),
                        test::sine (48000, 20.0, valveEqRate, 1e-3)};
        test::runKind (*module, x, 512);
        return std::make_pair (test::toDb (test::toneAmplitude (x[0], 24000, 24000, 20.0, valveEqRate)), x);
    };
    const auto [plain, plainOut] = levelAt20Hz ({});
    // At 0 the shelf stays out of the path: not a sample differs.
    const auto [off, offOut] = levelAt20Hz ({{ValveEq::bassBoost, 0}, {ValveEq::boostFreq, 0}});
    EXPECT_EQ (offOut, plainOut);
    // At 0.1 it adds about 0.036 dB well below its corner.
    const auto [slight, slightOut] = levelAt20Hz ({{ValveEq::bassBoost, 0.1f}, {ValveEq::boostFreq, 0}});
    EXPECT_NEAR (slight - plain, 0.036, 0.002);
}

TEST (ValveEqTest, AnImpulseComesOutAfterExactlyTheReportedLatency)
{
    for (const double r : {44100.0, 48000.0, 96000.0})
    {
        auto module = test::createKind ("valve_eq", {}, r, 256);
        EXPECT_EQ (module->latencySamples(), 24);
        EXPECT_EQ (module->maxLatencySamples(), 24);
        EXPECT_EQ (test::impulsePeak (*module), 124) << r;
    }
}

TEST (ValveEqTest, BypassFirstReplaysTheLastProcessedSamplesThenTheDelayedInput)
{
    auto module = test::createKind ("valve_eq", {{ValveEq::bassBoost, 6}, {ValveEq::attitude, 2}});
    test::Signals x{test::sine (512, 300.0, valveEqRate, 0.5), test::sine (512, 700.0, valveEqRate, 0.5)};
    test::runKind (*module, x, 512);
    const auto processed = x;
    module->bypassed.store (true);
    test::Signals y{test::sine (512, 440.0, valveEqRate, 0.5), test::sine (512, 550.0, valveEqRate, 0.5)};
    const auto dry = y;
    test::runKind (*module, y, 100);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_EQ (y[c][i], i < 24 ? processed[c][512 - 24 + i] : dry[c][i - 24]) << c << " " << i;
}
} // namespace
} // namespace halvek::fx
