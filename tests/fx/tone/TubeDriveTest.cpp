// The tube drive against its curve and gain law computed here in double: harmonics of a sine below
// grid current, the small-signal gain through the voicing filters, the operating point, the slow
// states' recovery and the DC block.
#include "fx/tone/TubeDrive.h"
#include "fx/dsp/Biquad.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
// Predicts what the tube drive should put out and compares the module with it. A Setting holds one
// set of knob values: params hands them to the module, while inputGain, point, outputGain and
// filters turn the same values into the expected gain, operating point and frequency response. The
// modelled path scales the input, bends it on the curve around the operating point, subtracts the
// resting value and applies the output gain and filters. That static model holds only while the
// slow states are at zero, so loud signals are tested separately through those states.
constexpr double tubeDriveRate = 48000.0;

// The fitted voicings, written out again: J+, J-, p, operating point, gain offset, bias down and
// up, low shelf gain and corner, high shelf gain.
struct Voice
{
    double jPos, jNeg, p, point, offset, biasDown, biasUp, lowGain, lowFreq, highGain;
};
constexpr Voice triode{1.0, 1.234, 5.223, -0.318, 0.0, 1.008, 1.1, 1.401, 197.9, -0.016};
constexpr Voice pentode{1.0, 2.844, 3.54, -0.7661, 7.906, 0.0, 0.0, 1.86, 203.8, -1.879};

// Slope 1 at zero, bending towards jPos above and -jNeg below; p sets how sharp the bend is. For
// the triode, u = 1 gives 1 / 2^(1 / 5.223), about 0.876. The unequal limits make the curve
// asymmetric.
double curve (const Voice& voice, double u)
{
    const double j = u >= 0.0 ? voice.jPos : voice.jNeg;
    return u / std::pow (std::pow (std::abs (u) / j, voice.p) + 1.0, 1.0 / voice.p);
}

struct Setting
{
    float drive, mode, bias, overdrive, output;

    const Voice& voice() const { return mode >= 0.5f ? pentode : triode; }

    // Interpolates linearly in dB between five points a quarter of the drive range apart. Drive
    // 0.9 gives g = 3.6, so i = 3 and 19.95 + 0.6 * 6.28 = 23.72 dB for the triode without
    // overdrive.
    double inputGain() const
    {
        const double curveDb[] = {-5.039, 3.036, 9.635, 19.95, 26.23};
        const double g = std::clamp ((double)drive, 0.0, 1.0) * 4.0;
        // Drive 1 gives g = 4; holding i at 3 reads the last point as the end of the last segment
        // instead of indexing past the table.
        const int i = std::min ((int)g, 3);
        const double db = curveDb[i] + (curveDb[i + 1] - curveDb[i]) * (g - i) + voice().offset +
                          (overdrive >= 0.5f ? 26.04 : 0.0);
        return std::pow (10.0, db / 20.0);
    }

    // Either sign of bias raises the point, each with its own factor: -0.5 on the triode gives
    // -0.318 + 0.504 = 0.186. The pentode's factors are 0, so its point stays put. Bias is not
    // clamped here, so settings must stay within -1 to 1.
    double point() const
    {
        return voice().point + (bias >= 0 ? bias * voice().biasUp : -bias * voice().biasDown);
    }

    // Divides out the input gain and the curve's slope at the operating point, taken as a central
    // difference. A small signal therefore leaves at the output setting alone, whatever the drive,
    // mode or bias.
    double outputGain() const
    {
        const double h = 1e-6, v = point();
        const double slope = (curve (voice(), v + h) - curve (voice(), v - h)) / (2 * h);
        return std::pow (10.0, output / 20.0) / (inputGain() * slope);
    }

    // The response of the voicing filters (and the Overdrive input high-pass) at `hz`.
    std::complex<double> filters (double hz) const
    {
        std::complex<double> h = 1.0;
        const auto stage = [&] (BiquadSpec spec)
        {
            // Uses the same designer header as the effects, so this checks which filters are
            // applied and with what values, not the biquad design itself.
            const auto c = designBiquad (spec, tubeDriveRate);
            h *= test::biquadResponse (c[0], c[1], c[2], c[3], c[4], hz, tubeDriveRate);
        };
        stage ({BiquadType::highPass, 25.0f, 0.0f, 0.707f});
        stage ({BiquadType::lowShelf, (float)voice().lowFreq, (float)voice().lowGain, 0.707f});
        stage ({BiquadType::highShelf, 6000.0f, (float)voice().highGain, 0.5f});
        if (overdrive >= 0.5f)
        {
            // First-order high-pass at 55 Hz in backward-difference form, with c about 0.9929 at
            // 48 kHz. The factor 1 - z1 makes the response exactly 0 at DC.
            const double c = 1.0 / (1.0 + 2.0 * test::pi * 55.0 / tubeDriveRate);
            const auto z1 = std::polar (1.0, -2.0 * test::pi * hz / tubeDriveRate);
            h *= c * (1.0 - z1) / (1.0 - c * z1);
        }
        return h;
    }

    std::vector<std::pair<int, float>> params() const
    {
        return {{TubeDrive::drive, drive},
                {TubeDrive::mode, mode},
                {TubeDrive::bias, bias},
                {TubeDrive::overdrive, overdrive},
                {TubeDrive::output, output}};
    }
};

// Amplitude of harmonic k of S(v + a sin) - S(v), from 8192 points of one period.
double curveHarmonic (const Setting& s, double amplitude, int k)
{
    constexpr int points = 8192;
    std::complex<double> sum = 0.0;
    const double v = s.point(), sv = curve (s.voice(), v);
    for (int j = 0; j < points; ++j)
    {
        const double theta = 2.0 * test::pi * j / points;
        // Correlates one period with harmonic k; the factor 2 / points below turns the sum into a
        // peak amplitude.
        sum += (curve (s.voice(), v + amplitude * std::sin (theta)) - sv) * std::polar (1.0, -k * theta);
    }
    return 2.0 * std::abs (sum) / points;
}

TEST (TubeDriveTest, HarmonicsBelowGridCurrentFollowTheCurve)
{
    // The window is 100 ms, a whole 100 periods of 1 kHz, so the harmonics do not leak into each
    // other. The 300 ms before it let the filters settle.
    constexpr int frames = 19200, from = 14400, count = 4800;
    // Peak stage swings that stay above the grid-current threshold, so the slow states stay at 0.
    const std::pair<Setting, double> cases[] = {{{0.5f, 0, 0, 0, 0}, 0.25},   {{0.0f, 0, 0, 0, -6}, 0.2},
                                                {{0.5f, 0, 1, 0, 0}, 1.3},    {{1.0f, 0, -1, 0, 3}, 1.2},
                                                {{0.5f, 1, 0, 0, 0}, 0.55},   {{0.9f, 1, 0.5f, 0, -3}, 0.55},
                                                {{0.3f, 0, 0.6f, 0, 0}, 0.85}};
    int total = 0;
    for (const auto& [s, swing] : cases)
    {
        auto module = test::createKind ("tube_drive", s.params());
        // Undoes the input gain so that the stage swings by exactly `swing` around the operating
        // point.
        const double amplitude = swing / s.inputGain();
        test::Signals x{test::sine (frames, 1000.0, tubeDriveRate, amplitude),
                        test::sine (frames, 1000.0, tubeDriveRate, amplitude)};
        test::runKind (*module, x, 512);
        // Exactly 0 confirms that the case stayed out of grid current, without which the static
        // curve would not predict the harmonics.
        EXPECT_EQ (dynamic_cast<TubeDrive&> (*module).gainState (0), 0.0);
        int compared = 0;
        for (int k = 1; k <= 10; ++k) // up to where the oversampling filters are flat
        {
            // Each harmonic is weighted by the filters at its own frequency, as they act after the
            // curve. The overdrive high-pass sits at the input instead, so no case here turns
            // overdrive on.
            const double expected =
                test::toDb (curveHarmonic (s, swing, k) * s.outputGain() * std::abs (s.filters (1000.0 * k)));
            if (expected < -80.0)
                continue;
            ++compared;
            EXPECT_NEAR (test::toDb (test::toneAmplitude (x[0], from, count, 1000.0 * k, tubeDriveRate)),
                         expected, 0.05)
                << "drive " << s.drive << " mode " << s.mode << " bias " << s.bias << " harmonic " << k;
        }
        // Harmonics expected below -80 dB are skipped; these counts keep the test from passing
        // with next to nothing compared.
        EXPECT_GE (compared, 1);
        total += compared;
    }
    EXPECT_GE (total, 25);
}

TEST (TubeDriveTest, SmallSignalGainIsTheOutputThroughTheVoicingFilters)
{
    const Setting settings[] = {{0.5f, 0, 0, 0, 0},   {0.0f, 0, 0, 0, -24}, {1.0f, 0, 1, 0, 12},
                                {0.25f, 0, -1, 0, 6}, {0.5f, 1, 0, 0, 0},   {1.0f, 1, -0.7f, 0, -10},
                                {0.5f, 0, 0, 1, 0},   {0.8f, 1, 0, 1, 4}};
    for (const auto& s : settings)
        for (const double hz : {60.0, 200.0, 1000.0, 6000.0, 10000.0})
        {
            auto module = test::createKind ("tube_drive", s.params());
            // The stage swing is 1e-3 at every drive, small enough for the curve to act as a
            // straight line. The order of filters and curve then stops mattering, so overdrive can
            // be included here.
            const double amplitude = 1e-3 / s.inputGain();
            // The voicing filters settle within tens of milliseconds: 0.2 s, measured over its last
            // 0.1 s (whole periods of every test frequency), reads within 0.0005 dB of 2 s.
            const int frames = 9600, count = 4800;
            test::Signals x{test::sine (frames, hz, tubeDriveRate, amplitude),
                            test::sine (frames, hz, tubeDriveRate, amplitude)};
            test::runKind (*module, x, 256);
            const double got =
                test::toDb (test::toneAmplitude (x[1], frames - count, count, hz, tubeDriveRate) / amplitude);
            EXPECT_NEAR (got, s.output + test::dB (s.filters (hz)), 0.1)
                << "drive " << s.drive << " mode " << s.mode << " overdrive " << s.overdrive << " at " << hz;
        }
}

TEST (TubeDriveTest, BiasRaisesTheTriodeOperatingPointBothWaysAndThePentodeIgnoresIt)
{
    const struct
    {
        float mode, bias;
        double point;
    } cases[] = {
        {0, 0, -0.318},       {0, -1, -0.318 + 1.008}, {0, 1, -0.318 + 1.1}, {0, -0.5f, -0.318 + 0.504},
        {0, 4, -0.318 + 1.1}, {1, -1, -0.7661},        {1, 1, -0.7661},      {1, 0, -0.7661}};
    for (const auto& c : cases)
    {
        auto module = test::createKind ("tube_drive", {{TubeDrive::mode, c.mode}, {TubeDrive::bias, c.bias}});
        test::Signals x{test::Signal (64), test::Signal (64)};
        // The point in use is read after a block has run, so that the module has taken up its
        // parameters. The case with bias 4 expects the same point as bias 1.
        test::runKind (*module, x, 64);
        EXPECT_NEAR (dynamic_cast<TubeDrive&> (*module).operatingPointInUse(), c.point, 1e-6)
            << c.mode << " " << c.bias;
    }
    // A loud signal through the pentode is the same at every Bias.
    test::Signals reference;
    for (const float bias : {0.0f, -1.0f, 1.0f})
    {
        auto module = test::createKind ("tube_drive", {{TubeDrive::mode, 1}, {TubeDrive::bias, bias}});
        test::Signals x{test::sine (4800, 110.0, tubeDriveRate, 0.9),
                        test::sine (4800, 230.0, tubeDriveRate, 0.9)};
        test::runKind (*module, x, 512);
        // The first pass, at bias 0, supplies the reference and is compared with itself; the
        // passes at -1 and 1 do the real check, sample for sample.
        if (reference.empty())
            reference = x;
        EXPECT_EQ (x, reference) << bias;
    }
}

TEST (TubeDriveTest, StrongNegativePeaksChargeTheSlowStatesWhichRecoverAtTheirOwnRates)
{
    const struct
    {
        float mode;
        double shiftMs, gainMs;
    } cases[] = {{0, 32.75, 20.3}, {1, 32.75, 63.58}};
    for (const auto& c : cases)
    {
        // Full drive is a gain of about 20.5 for the triode, so the 0.8 sine swings the stage by
        // about 16, far into grid current.
        auto module = test::createKind ("tube_drive", {{TubeDrive::mode, c.mode}, {TubeDrive::drive, 1.0f}});
        auto& drive = dynamic_cast<TubeDrive&> (*module);
        test::Signals x{test::sine (2400, 100.0, tubeDriveRate, 0.8),
                        test::sine (2400, 100.0, tubeDriveRate, 0.8)};
        test::runKind (*module, x, 480);
        // Silence from here: the stage value stays above the threshold, so the states only decay.
        test::Signals silence{test::Signal (480), test::Signal (480)};
        test::runKind (*module, silence, 480);
        const double sigma0 = drive.shiftState (0), rho0 = drive.gainState (0);
        // Both states must be clearly charged, since they are the divisors of the ratios below.
        ASSERT_GT (sigma0, 1e-3);
        ASSERT_GT (rho0, 1e-4);
        test::runKind (*module, silence, 480); // 10 ms
        // Taking the ratio over 10 ms makes the check independent of how far the peaks charged the
        // state. With 32.75 ms the expected value is exp(-0.305), about 0.737.
        EXPECT_NEAR (drive.shiftState (0) / sigma0, std::exp (-10.0 / c.shiftMs),
                     1e-6); // the model holds floats
        EXPECT_NEAR (drive.gainState (0) / rho0, std::exp (-10.0 / c.gainMs), 1e-6);
    }
}

TEST (TubeDriveTest, DcIsRemovedAndSilenceStaysSilent)
{
    for (const float mode : {0.0f, 1.0f})
    {
        auto module = test::createKind ("tube_drive", {{TubeDrive::mode, mode}});
        // The left channel carries the DC and the right one silence. The right must stay at
        // exactly 0 although the operating point is not zero, which needs the curve's resting
        // value to cancel completely.
        test::Signals x{test::Signal (48000, 0.02f), test::Signal (48000, 0.0f)};
        test::runKind (*module, x, 512);
        // Only the last sample is checked: the high-pass needs time to let the step die away, and
        // a second is ample.
        EXPECT_LT (std::abs (x[0].back()), 1e-5) << mode;
        for (float v : x[1])
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (TubeDriveTest, LatencyIs24AtEveryRate)
{
    for (const double r : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        auto module = test::createKind ("tube_drive", {}, r, 256);
        EXPECT_EQ (module->latencySamples(), 24);
        EXPECT_EQ (module->maxLatencySamples(), 24);
        // The impulse goes in at sample 100, so a peak at 124 confirms the reported delay by
        // measurement, counted in samples and thus the same at each rate.
        EXPECT_EQ (test::impulsePeak (*module), 124) << r;
    }
}
} // namespace
} // namespace halvek::fx
