// The FET output stage against its curve computed here in double: the magnetising table and its
// lookup, a small-signal level that ignores the drive while loud low tones bend further with it,
// silence, the DC block and a call with the left channel alone.
#include "fx/tone/FetOutput.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double fetOutputRate = 48000.0;

// Sum over k of w_k s_k tanh(m / s_k), s_k = 10^(-4 + (k - 1) / 2), with the fitted weights.
double magnetisingCurve (double m)
{
    // The weights add up to about -0.04714, the curve's slope at 0, because s tanh (m / s) is
    // close to m for small m.
    const double w[] = {0.003467,  -0.0053275, -0.00020789, -0.015638,
                        -0.010283, -0.01238,   -0.0028192,  -0.0039474};
    double sum = 0.0;
    for (int k = 1; k <= 8; ++k)
    {
        // The scales rise by half a decade, from 0.0001 at k = 1 to about 0.316 at k = 8, so each
        // term flattens at a different level.
        const double s = std::pow (10.0, -4.0 + (k - 1) / 2.0);
        sum += w[k - 1] * s * std::tanh (m / s);
    }
    return sum;
}

FetOutput& fet (Module& module)
{
    // The cast to a reference throws when the module is of another type, so a wrong kind fails the
    // test at once.
    return dynamic_cast<FetOutput&> (module);
}

TEST (FetOutputTest, TheMagnetisingTableAndItsLookupMatchTheCurve)
{
    for (const double r : {44100.0, 96000.0})
    {
        auto module = test::createKind ("fet_output", {}, r);
        const auto& stage = fet (*module).transformer();
        const auto& table = stage.curveTable();
        // 2048 intervals and the end point. The squared spacing crowds the points near 0, where
        // the narrowest term bends: the first step is about 0.000001 wide, the last about 0.004.
        ASSERT_EQ (table.size(), 2049u);
        for (std::size_t i = 0; i < table.size(); ++i)
            ASSERT_NEAR (table[i], magnetisingCurve (4.0 * std::pow (i / 2048.0, 2.0)), 1e-5) << i;

        std::mt19937 random (5);
        std::uniform_real_distribution<double> argument (-4.0, 4.0);
        for (int i = 0; i < 2000; ++i)
        {
            // The first thousand arguments span the table's range of -4 to 4; the rest stay within
            // 0.004 of 0, where the curve turns fastest and interpolation is hardest.
            const double z = i < 1000 ? argument (random) : argument (random) * 1e-3;
            ASSERT_NEAR (stage.magnetising (z), (z < 0 ? -1.0 : 1.0) * magnetisingCurve (std::abs (z)), 1e-5)
                << z;
        }
        // Beyond 4 the lookup must hold the end value with the argument's sign, infinity included,
        // and NaN must give 0.
        const struct
        {
            double z, expected;
        } edges[] = {{0.0, 0.0},
                     {4.0, magnetisingCurve (4.0)},
                     {50.0, magnetisingCurve (4.0)},
                     {-1e300, -magnetisingCurve (4.0)},
                     {std::numeric_limits<double>::infinity(), magnetisingCurve (4.0)},
                     {std::numeric_limits<double>::quiet_NaN(), 0.0}};
        for (const auto& e : edges)
        {
            const double got = stage.magnetising (e.z);
            ASSERT_TRUE (std::isfinite (got)) << e.z;
            EXPECT_NEAR (got, e.expected, 1e-5) << e.z;
        }
    }
}

// Amplitude of bin k of x[from, from + count) by a direct DFT; the tone sits on the bin when
// count spans whole periods.
double binAmplitude (const test::Signal& x, int from, int count, int k)
{
    // Multiplies the samples by a cosine and a sine of bin k. A tone of amplitude A on that bin
    // sums to A * count / 2, which the final scaling undoes.
    double re = 0.0, im = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double phase = 2.0 * test::pi * k * n / count;
        re += x[(std::size_t) (from + n)] * std::cos (phase);
        im -= x[(std::size_t) (from + n)] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / count;
}

TEST (FetOutputTest, DriveKeepsTheSmallSignalLevelButSaturatesLowPeaksEarlier)
{
    constexpr int frames = 48000, count = 24000; // the last half second: whole periods of every tone
    for (const double hz : {40.0, 200.0, 1000.0, 8000.0})
    {
        double reference = 0.0;
        // Drive 0 has to come first, because its level is the reference for the others.
        for (const float drive : {0.0f, -12.0f, 6.0f, 18.0f})
        {
            auto module = test::createKind ("fet_output", {{FetOutput::drive, drive}});
            test::Signals x{test::sine (frames, hz, fetOutputRate, 1e-3),
                            test::sine (frames, hz, fetOutputRate, 1e-3)};
            test::runKind (*module, x, 256);
            // At 48 kHz, 24000 samples make bins 2 Hz apart, so 40 Hz is bin 20.
            const double level = test::toDb (binAmplitude (x[0], frames - count, count, (int)(hz / 2.0)));
            if (drive == 0.0f)
                reference = level;
            EXPECT_NEAR (level, reference, 0.1) << hz << " Hz at drive " << drive;
        }
    }
    // A loud 20 Hz tone: every step of drive bends it further, so its third harmonic (bin 30 of
    // the half second, beside the fundamental's bin 10) rises against the fundamental, and the
    // fundamental itself sinks under the saturation.
    double previousThird = 0.0, previousLevel = 0.0;
    // The order must stay ascending, since each drive is compared with the one before; -12 has no
    // predecessor and only sets the starting values.
    for (const float drive : {-12.0f, 0.0f, 6.0f, 12.0f, 18.0f})
    {
        auto module = test::createKind ("fet_output", {{FetOutput::drive, drive}});
        test::Signals x{test::sine (frames, 20.0, fetOutputRate, 0.5),
                        test::sine (frames, 20.0, fetOutputRate, 0.5)};
        test::runKind (*module, x, 256);
        const double fundamental = binAmplitude (x[0], frames - count, count, 10);
        // Taken against the fundamental, so the fundamental's own loss of level is not mistaken
        // for a change in distortion.
        const double third = test::toDb (binAmplitude (x[0], frames - count, count, 30) / fundamental);
        const double level = test::toDb (fundamental / 0.5);
        if (drive != -12.0f)
        {
            EXPECT_GT (third, previousThird + 3.0) << drive;
            EXPECT_LT (level, previousLevel) << drive;
        }
        if (drive == 18.0f)
        {
            EXPECT_GT (third, -45.0);
            EXPECT_LT (level, -1.0);
        }
        previousThird = third;
        previousLevel = level;
    }
}

// The stage's recursion in double at a fixed drive gain `a`, with the curve summed directly instead
// of looked up: the drive scales the curve's departure from its slope at 0, the sum of its weights.
std::vector<double> referenceStage (const test::Signal& x, double a, double fs)
{
    const double pi = test::pi, T = 1.0 / fs;
    // A first-order low shelf around 171 Hz: its gain is g0, about 0.978, at DC and 1 at the top.
    const double tA = std::tan (pi * 170.95 / fs), g0 = std::pow (10.0, -0.19081 / 20.0);
    const double lb0 = (g0 * tA + 1) / (tA + 1), lb1 = (g0 * tA - 1) / (tA + 1), la1 = (tA - 1) / (tA + 1);
    // A second-order high-pass near 5.4 Hz. Its numerator terms sum to 0, so DC is blocked.
    const double tB = std::tan (pi * 5.3827 / fs), Q = 2.1477, D = 1 + tB / Q + tB * tB;
    const double hb0 = 1 / D, hb1 = -2 / D, hb2 = 1 / D, ha1 = 2 * (tB * tB - 1) / D,
                 ha2 = (1 - tB / Q + tB * tB) / D;
    // These weights multiply differences between neighbouring samples; the factor fs turns such a
    // difference into a slope, so the effect does not depend on the rate.
    const double W0 = 2 * pi * 6.334, wS = -8.569e-05 * fs / 6283.185307179586,
                 wC = -7.2964e-05 * fs / 6283.185307179586;
    const double ws = 314.1592653589793 * T, u = std::exp (-T / 0.2);
    const double omega = std::min (pi, 2 * pi * 20000 / fs), q = 1 - 1 / (1 + std::pow (20000 / 92000.0, 2));
    // Solves for the two-tap mix whose power at `omega` is 1 - q, from 2 r (1 - r)(1 - cos omega)
    // = q. At 48 kHz r is about 0.0122. The cap of 0.25 keeps the root real.
    const double r = 0.5 - std::sqrt (0.25 - std::min (q / (2 * (1 - std::cos (omega))), 0.25));
    double xp = 0, y1p = 0, y1pp = 0, hp = 0, hpp = 0, phi = 0, I = 0, P = 0;
    std::vector<double> out;
    for (float sample : x)
    {
        const double in = sample;
        const double y1 = lb0 * in + lb1 * xp - la1 * y1p;
        const double h = hb0 * y1 + hb1 * y1p + hb2 * y1pp - ha1 * hp - ha2 * hpp;
        // The states shift only after `h` has used the old ones, and y1pp must take y1p before
        // that is overwritten.
        xp = in, y1pp = y1p, y1p = y1;
        // A peak hold that decays with a time constant of 0.2 s; it sees `phi` as the previous
        // sample left it.
        P = std::max (P * u, std::abs (phi));
        const double z = -0.011095 * I + phi;
        const double curve = (z < 0 ? -1.0 : 1.0) * magnetisingCurve (std::min (std::abs (z), 4.0));
        const double slope = 0.003467 - 0.0053275 - 0.00020789 - 0.015638 - 0.010283 - 0.01238 - 0.0028192 - 0.0039474;
        // For small z the curve equals slope * z and the drive cancels out, which is why quiet
        // levels ignore it. With a = 1 this is the plain curve.
        const double N = slope * z + a * (curve - slope * z);
        // The factor on W0 falls from 1.861 at rest toward 1 as the held peak grows; at P =
        // 0.084294 it is about 1.43.
        const double Z = (0.86103 / (P / 0.084294 + 1) + 1) * W0;
        // The new current appears on both sides of its own equation; dividing by Z * T + 1 solves
        // for it, so no delayed value is needed in that term.
        const double In = (-Z / 314.1592653589793 * phi + wS * (h * h - hp * hp) + h +
                           wC * (h * h * h - hp * hp * hp) - N) /
                          (Z * T + 1);
        hpp = hp, hp = h;
        phi += ws * In;
        // Must come before `I` is replaced, because it mixes the new value with the previous one.
        out.push_back ((1 - r) * In + r * I);
        I = In;
    }
    return out;
}

TEST (FetOutputTest, OutputFollowsTheStageRecursionInDouble)
{
    for (const auto& [drive, fs] :
         {std::pair{0.0f, 48000.0}, std::pair{18.0f, 44100.0}, std::pair{-12.0f, 96000.0}})
    {
        test::Signals x{test::Signal (9600), test::Signal (9600)};
        for (std::size_t i = 0; i < x[0].size(); ++i)
        {
            const double t = (double)i / fs;
            x[0][i] =
                (float)(0.6 * std::sin (2 * test::pi * 45 * t) + 0.2 * std::sin (2 * test::pi * 2300 * t));
            x[1][i] = (float)(0.01 * std::sin (2 * test::pi * 700 * t));
        }
        // Computed before the module runs, since the run overwrites `x` in place.
        const auto expectedLeft = referenceStage (x[0], std::pow (10.0, drive / 20.0), fs);
        const auto expectedRight = referenceStage (x[1], std::pow (10.0, drive / 20.0), fs);
        auto module = test::createKind ("fet_output", {{FetOutput::drive, drive}}, fs);
        test::runKind (*module, x, 512);
        for (std::size_t i = 0; i < x[0].size(); ++i)
        {
            ASSERT_NEAR (x[0][i], expectedLeft[i], 1e-5) << drive << " " << i;
            ASSERT_NEAR (x[1][i], expectedRight[i], 1e-6) << drive << " " << i;
        }
    }
}

TEST (FetOutputTest, SilenceStaysSilentAndDcDecays)
{
    auto module = test::createKind ("fet_output", {{FetOutput::drive, 10.0f}});
    test::Signals x{test::Signal (96000, 0.3f), test::Signal (96000, 0.0f)};
    test::runKind (*module, x, 512);
    // The steady 0.3 must have died away after two seconds.
    EXPECT_LT (std::abs (x[0].back()), 1e-5);
    // Silence has to stay exactly 0, so nothing may leak across from the loud left channel either.
    for (float v : x[1])
        ASSERT_EQ (v, 0.0f);
}

TEST (FetOutputTest, ACallWithoutARightBufferProcessesTheLeftAlone)
{
    auto stereo = test::createKind ("fet_output", {{FetOutput::drive, 14.0f}});
    auto mono = test::createKind ("fet_output", {{FetOutput::drive, 14.0f}});
    test::Signals x{test::sine (4096, 90.0, fetOutputRate, 0.8), test::sine (4096, 50.0, fetOutputRate, 0.3)};
    // Copied before the stereo run replaces `x`, so both modules get the same left input.
    auto left = x[0];
    test::runKind (*stereo, x, 256);
    for (int start = 0; start < 4096; start += 256)
    {
        // The first block jumps to the drive setting, and the later ones carry on from the state
        // it left.
        mono->rampMode = start == 0 ? 1 : 0;
        mono->process (left.data() + start, nullptr, 256);
    }
    // Equality is exact: the 50 Hz tone on the right of the stereo run must have had no influence
    // on its left.
    EXPECT_EQ (left, x[0]);
}
} // namespace
} // namespace halvek::fx
