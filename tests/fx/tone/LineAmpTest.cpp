// The line amplifier against its stages computed apart in double: the small-signal response of
// every linear model from its filters' transfer functions, the clipper's harmonics from its curve
// with the other stages made neutral, the clipper's edge cases, the model choice, the unramped
// output and the impulse delay.
#include "fx/tone/LineAmp.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using C = std::complex<double>;
constexpr double lineAmpRate = 48000.0;

C zInverse (double hz)
{
    return std::polar (1.0, -2.0 * test::pi * hz / lineAmpRate);
}

// The small-signal path of a model whose transformer has no magnetising curve, at base rate.
struct LinearPath
{
    double lowShelfHz, lowShelfDb; // 0 Hz: none
    double inShelfDb, inShelfHz, highPassHz, highPassQ, baseHz;
    double shelfHz, shelfDb;

    C at (double hz) const
    {
        C h = 1.0;
        // First-order low shelf: the DC gain below the corner, unity above.
        if (lowShelfHz > 0.0)
        {
            const C s = test::bilinearS (hz, lowShelfHz, lineAmpRate);
            h *= (s + std::pow (10.0, lowShelfDb / 20.0)) / (s + 1.0);
        }
        // The transformer's input shelf and resonant high-pass.
        const C s1 = test::bilinearS (hz, inShelfHz, lineAmpRate);
        h *= (s1 + std::pow (10.0, inShelfDb / 20.0)) / (s1 + 1.0);
        const C s2 = test::bilinearS (hz, highPassHz, lineAmpRate);
        h *= s2 * s2 / (s2 * s2 + s2 / highPassQ + 1.0);
        // Its current and flux recursion without a curve: a backward-Euler high-pass at the
        // magnetising base; then the two-tap smoother matched to a pole at 1 MHz.
        const double zt = 2.0 * test::pi * baseHz / lineAmpRate;
        h *= (1.0 - zInverse (hz)) / (1.0 + zt - zInverse (hz));
        const double omega = std::min (test::pi, 2.0 * test::pi * 20000.0 / lineAmpRate);
        const double q = 1.0 - 1.0 / (1.0 + std::pow (20000.0 / 1e6, 2.0));
        const double r = 0.5 - std::sqrt (0.25 - std::min (q / (2.0 * (1.0 - std::cos (omega))), 0.25));
        h *= (1.0 - r) + r * zInverse (hz);
        // First-order output high shelf: unity at DC, the shelf gain at the top.
        const C s3 = test::bilinearS (hz, std::min (0.45 * lineAmpRate, shelfHz), lineAmpRate);
        h *= (1.0 + std::pow (10.0, shelfDb / 20.0) * s3) / (1.0 + s3);
        // The oversampler there and back.
        return h * std::pow (test::oversamplerAmplitude (hz, lineAmpRate), 2.0) *
               std::polar (1.0, -2.0 * test::pi * hz * LineAmp::latency / lineAmpRate);
    }
};

TEST (LineAmpTest, SmallSignalResponseOfTheLinearModelsIsTheirFiltersComputedApart)
{
    const struct
    {
        float model, drive, output;
        LinearPath path;
    } cases[] = {
        {1, 0, 0, {25.413, -1.5, 0, 100, 6.1023, 4, 6.5785, 20000, -2.196}},
        {1, 2.5f, 3, {25.413, -1.5 + 0.25 * 2.011, 0, 100, 6.1023, 4, 6.5785, 20000, -2.196 + 0.25 * 3.36}},
        {1, 10, -6, {25.413, 0.511, 0, 100, 6.1023, 4, 6.5785, 20000, 1.164}},
        {2, 0, 0, {0, 0, -0.12387, 329.64, 6.3524, 1.7713, 10.772, 20000, -2.1212}},
        {2, 5, 0, {0, 0, -0.12387, 329.64, 10.129, 1.412, 16.516, 20000, -1.3854}},
        {2,
         7.5f,
         2,
         {0, 0, -0.12387, 329.64, (10.129 + 11.655) / 2, (1.412 + 1.5238) / 2, (16.516 + 19.52) / 2, 20000,
          (-1.3854 - 1.5163) / 2}},
        {3, 5, 0, {0, 0, -0.0789, 5000, 3.3326, 2.5246, 4.2867, 20000, -0.7907}},
    };
    // How long each test tone runs, and where the whole periods measured at its end begin. The
    // transformers' resonant high-passes (a few Hz, Q up to 4) ring for a fraction of a second
    // after the tone starts; the ringing's leak into the tone's bin falls fast with the tone's
    // distance from them, so the 20 Hz tone keeps a second while the upper ones read as closely to
    // the filters (within 0.002 dB and 0.005 degrees) in a fraction of it.
    const struct
    {
        double hz;
        int frames, from;
    } tones[] = {{20.0, 48000, 24000}, {50.0, 36000, 24000}, {100.0, 24000, 12000}, {300.0, 14400, 9600},
                 {1000.0, 9600, 4800}, {3000.0, 9600, 4800}, {8000.0, 9600, 4800},  {15000.0, 9600, 4800}};
    for (const auto& c : cases)
        for (const auto& [hz, frames, from] : tones)
        {
            const int count = frames - from;
            auto module = test::createKind (
                "line_amp",
                {{LineAmp::modelChoice, c.model}, {LineAmp::drive, c.drive}, {LineAmp::output, c.output}});
            test::Signals x{test::sine (frames, hz, lineAmpRate, 1e-3),
                            test::sine (frames, hz, lineAmpRate, 1e-3, 1.0)};
            const auto dry = x;
            test::runKind (*module, x, 512);
            const C expected = std::pow (10.0, c.output / 20.0) * c.path.at (hz);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const C got = test::phasor (x[ch], from, count, hz, lineAmpRate) /
                              test::phasor (dry[ch], from, count, hz, lineAmpRate);
                EXPECT_NEAR (test::dB (got), test::dB (expected), 0.01)
                    << "model " << c.model << " drive " << c.drive << " at " << hz;
                EXPECT_NEAR (std::arg (got / expected) * 180.0 / test::pi, 0.0, 0.1)
                    << "model " << c.model << " drive " << c.drive << " at " << hz;
            }
        }
}

// The shipped models with every stage after the clipper made neutral (a flat transformer without
// curve, no shelves, no bell), so the clipper is heard alone.
class ClipperAlone : public LineAmp
{
public:
    ClipperAlone()
    {
        for (std::int32_t m = 0; m < 4; ++m)
        {
            auto r = LineAmp::model (m);
            r.transformer = {0, 1000, 0.5, 0.70710678, 0, 1e12, 0, 0, 0,    0,
                             0, 0,    0,   0,          0, 0,    0, 0, 0.05, 0.2};
            r.shelfBaseDb = 0;
            r.shelfDb = {};
            r.lowShelfHz = 0;
            r.bellDb = 0;
            r.driveFilters = false;
            records[(std::size_t)m] = r;
        }
    }
    const Model& model (std::int32_t index) const noexcept override { return records[(std::size_t)index]; }

private:
    std::array<Model, 4> records{};
};

std::unique_ptr<ClipperAlone> clipperAlone (std::vector<std::pair<int, float>> settings)
{
    auto module = std::make_unique<ClipperAlone>();
    for (const auto& [index, value] : settings)
        module->setParam (index, value);
    module->jumpNext = true;
    module->prepare (lineAmpRate, 512);
    return module;
}

// The clipper's curve on t, with clip levels P and N and knee half-width B, in double.
double clipCurve (double t, double p, double n, double b)
{
    const auto bend = [b] (double z)
    {
        const double over = std::clamp (z - (1.0 - b), 0.0, 2.0 * b);
        return std::min (1.0 + b, z) - over * over / (4.0 * b);
    };
    return p * bend (std::max (0.0, t) / p) - n * bend (std::max (0.0, -t) / n);
}

TEST (LineAmpTest, TheClipperAloneMakesTheHarmonicsOfItsCurve)
{
    constexpr int frames = 19200, from = 9600, count = 9600;
    // Model 1 ("API 312 Line"): its bias never moves, so the curve is all there is. The oracle runs
    // the curve in double between the two directions of a separate 4x oversampler, so the images
    // the oversampler leaves are part of the expectation too.
    const struct
    {
        float drive, trim;
        double amplitude;
    } cases[] = {{10, 0, 0.5}, {10, 0, 0.8}, {10, 0, 1.2}, {0, 6, 1.0}, {5, 12, 0.4}, {10, -6, 1.9}};
    int total = 0;
    for (const auto& c : cases)
    {
        auto module =
            clipperAlone ({{LineAmp::modelChoice, 1}, {LineAmp::drive, c.drive}, {LineAmp::ampTrim, c.trim}});
        test::Signals x{test::sine (frames, 1000.0, lineAmpRate, c.amplitude),
                        test::sine (frames, 1000.0, lineAmpRate, c.amplitude)};
        const auto dry = x;
        test::runKind (*module, x, 512);
        ASSERT_EQ (module->bias (0), 0.0);

        const double g = std::pow (10.0, (c.trim - 6.0 * (1.0 - c.drive / 10.0)) / 20.0);
        Oversampler4x oversampler;
        std::vector<double> expected ((std::size_t)frames);
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            auto u = oversampler.up ((double)dry[0][i] * g);
            for (double& v : u)
                v = clipCurve (v, 0.7168, 0.7807, 0.0853);
            expected[i] = oversampler.down (u) / g;
        }
        int compared = 0;
        for (int k = 1; k <= 10; ++k)
        {
            const double want =
                test::toDb (test::toneAmplitude (expected, from, count, 1000.0 * k, lineAmpRate));
            if (want < -80.0)
                continue;
            ++compared;
            EXPECT_NEAR (test::toDb (test::toneAmplitude (x[0], from, count, 1000.0 * k, lineAmpRate)), want,
                         0.05)
                << "drive " << c.drive << " trim " << c.trim << " amplitude " << c.amplitude << " harmonic "
                << k;
        }
        EXPECT_GE (compared, 1);
        total += compared;
    }
    EXPECT_GE (total, 20);
}

TEST (LineAmpTest, DriveZeroKeepsModel0LinearAndDriveTenClipsItWithADriftingBias)
{
    constexpr int frames = 9600;
    const auto render = [] (float drive, double amplitude)
    {
        auto module = clipperAlone ({{LineAmp::modelChoice, 0}, {LineAmp::drive, drive}});
        test::Signals x{test::sine (frames, 100.0, lineAmpRate, amplitude),
                        test::sine (frames, 100.0, lineAmpRate, amplitude)};
        test::runKind (*module, x, 512);
        return std::make_pair (x, module->bias (0));
    };
    // At -26 dB a full-scale peak reaches 0.05, below the knee at about 0.28: a scaled copy.
    const auto [full, fullBias] = render (0, 1.0);
    const auto [small, smallBias] = render (0, 1e-3);
    EXPECT_LT (std::abs (fullBias), 1e-12); // only rounding: the linear part of the curve is exact
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR (full[0][(std::size_t)i], 1000.0 * small[0][(std::size_t)i], 1e-5) << i;

    // At 0 dB the waveform flattens near the clip levels and the bias moves.
    const auto [clipped, bias] = render (10, 1.0);
    const auto [low, high] = std::minmax_element (clipped[0].begin() + frames / 2, clipped[0].end());
    EXPECT_NEAR (*high, 0.29409, 0.03);
    EXPECT_NEAR (*low, -0.24859, 0.03);
    EXPECT_NE (bias, 0.0);
}

TEST (LineAmpTest, ModelChoicesRoundAndClampAndEachModelLoadsItsRecord)
{
    const struct
    {
        float value;
        std::int32_t model;
    } cases[] = {{0, 0}, {1, 1}, {2.4f, 2}, {2.6f, 3}, {7, 3}, {-1, 0}};
    for (const auto& c : cases)
    {
        auto module = test::createKind ("line_amp", {{LineAmp::modelChoice, c.value}});
        EXPECT_EQ (dynamic_cast<LineAmp&> (*module).loadedModel(), c.model) << c.value;
    }
    // A model change at run time loads the new record in the next block.
    auto module = test::createKind ("line_amp");
    test::Signals x{test::sine (512, 100.0, lineAmpRate, 0.5), test::sine (512, 100.0, lineAmpRate, 0.5)};
    test::runKind (*module, x, 512);
    module->setParam (LineAmp::modelChoice, 2);
    test::runKind (*module, x, 512);
    EXPECT_EQ (dynamic_cast<LineAmp&> (*module).loadedModel(), 2);
}

TEST (LineAmpTest, AnOutputChangeMovesOverTwentyMillisecondsAndHalfwayInTimeIsHalfwayInDecibels)
{
    auto changed = test::createKind ("line_amp", {{LineAmp::drive, 7}});
    auto steady = test::createKind ("line_amp", {{LineAmp::drive, 7}});
    test::Signals a{test::sine (1024, 200.0, lineAmpRate, 0.6), test::sine (1024, 300.0, lineAmpRate, 0.6)};
    auto b = a;
    test::runKind (*changed, a, 512);
    test::runKind (*steady, b, 512);
    test::Signals next{test::sine (2048, 250.0, lineAmpRate, 0.6),
                       test::sine (2048, 350.0, lineAmpRate, 0.6)};
    auto reference = next;
    changed->setParam (LineAmp::output, 6.0f);
    test::runKind (*changed, next, 512);
    test::runKind (*steady, reference, 512);
    const int length = 960; // 0.02 s
    const double gain = std::pow (10.0, 6.0 / 20.0), halfway = std::pow (10.0, 3.0 / 20.0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        // The gain of a sample is the ratio of the two runs where the signal is not near zero.
        const auto gainAt = [&] (std::size_t i) { return next[c][i] / reference[c][i]; };
        for (std::size_t i = (std::size_t)length; i < 2048; ++i)
            ASSERT_NEAR (next[c][i], gain * reference[c][i], 1e-6) << c << " " << i;
        for (std::size_t i = 0; i + 1 < (std::size_t)length; ++i)
            if (std::abs (reference[c][i]) > 0.05f)
            {
                ASSERT_LT (gainAt (i), gain) << c << " " << i;
                ASSERT_GT (gainAt (i), 1.0) << c << " " << i;
            }
        const auto middle = (std::size_t) (length / 2 - 1);
        for (std::size_t i = middle - 8; i <= middle + 8; ++i)
            if (std::abs (reference[c][i]) > 0.05f)
                EXPECT_NEAR (gainAt (i), halfway, 0.01) << c << " " << i;
    }
}

TEST (LineAmpTest, AnImpulseComesOutAfterExactlyTheReportedLatency)
{
    for (const float model : {0.0f, 1.0f, 2.0f, 3.0f})
    {
        auto module = test::createKind ("line_amp", {{LineAmp::modelChoice, model}});
        EXPECT_EQ (module->latencySamples(), 24);
        EXPECT_EQ (module->maxLatencySamples(), 24);
        EXPECT_EQ (test::impulsePeak (*module), 124) << model;
    }
}
} // namespace
} // namespace halvek::fx
