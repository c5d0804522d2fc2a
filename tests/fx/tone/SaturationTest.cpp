// The saturation against its curve tanh(u^P)^(1/P) and gain law computed here in double: harmonic
// amplitudes of a sine, odd symmetry, the ceiling, clamped drive and the one-time table build.
#include "fx/tone/Saturation.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvek::fx
{
namespace
{
// Holds the saturation module to Reference, a double-precision model of its curve and gains. One
// test sends the same sine through both and compares harmonic levels; the others check signs, the
// ceiling, drive limits and table reuse, mostly by exact equality. The model keeps no state
// between samples, so the module's output is measured from its first frame.
constexpr double saturationRate = 48000.0;

// The curve and gains straight from their definitions (k, p, m, P = 0.0783, 5.159, 1.3206, 0.6879).
struct Reference
{
    double inputScale, outputGain;

    Reference (double amount, double comp)
    {
        const double k = 0.0783, p = 5.159, m = 1.3206;
        const double drive = std::clamp (amount, 0.0, 1.0), d = 200.0 * drive;
        // A smooth maximum of 1 and d * k: about 1 at no drive and 15.66 at full drive, so the
        // input scale runs from 0.757 to about 11.9.
        const double l = std::pow (std::pow (d * k, p) + 1.0, 1.0 / p);
        inputScale = l / m;
        // Falls in small steps because of the floor, from almost 1 at no drive to about 0.28 at
        // half drive, and stays there since d is capped at 100.
        const double loss =
            std::pow ((std::floor (std::min (d, 100.0) * 9.99) * -137.0 + 396802.0) / 396850.0, 3.0);
        // For small inputs the curve is close to u itself, so m cancels against the input scale,
        // and comp at 1 also cancels the drive gain l.
        outputGain =
            loss * m * std::pow (l, -std::clamp (comp, 0.0, 1.0)) * std::pow (10.0, -3.0 * drive / 20.0);
    }

    double operator() (double x) const
    {
        const double P = 0.6879;
        // At 40 the tanh is already 1 to about ten decimals, so the cap marks the end of the table
        // without a visible step.
        const double u = std::min (std::abs (x) * inputScale, 40.0);
        // The curve works on the magnitude and takes its sign from x, which makes it odd and keeps
        // the sign of a zero.
        return std::copysign (std::pow (std::tanh (std::pow (u, P)), 1.0 / P) * outputGain, x);
    }
};

TEST (SaturationTest, HarmonicsOfASineFollowTheCurveAndAreAllOdd)
{
    constexpr int frames = 4800; // 100 periods of 1 kHz
    for (const auto& [amount, comp] :
         {std::pair{0.0f, 0.0f}, std::pair{0.35f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.6f, 1.0f}})
        for (const double level : {0.01, 0.1, 0.5, 1.0, 2.0, 4.0})
        {
            auto module =
                test::createKind ("saturation", {{Saturation::amount, amount}, {Saturation::comp, comp}});
            test::Signals x{test::sine (frames, 1000.0, saturationRate, level),
                            test::sine (frames, 1000.0, saturationRate, level)};
            std::vector<double> expected (frames);
            // The curve is sampled at the module's own rate, so harmonics above Nyquist fold alike
            // in both signals: the 25th, at 25 kHz, lands on 23 kHz. With 48 samples per period,
            // odd harmonics fold only onto odd ones, leaving the even ones empty.
            for (int i = 0; i < frames; ++i)
                expected[(std::size_t)i] = Reference (amount, comp) (
                    level * std::sin (2.0 * test::pi * 1000.0 * i / saturationRate));
            test::runKind (*module, x, 512);
            for (int h = 1; h <= 9; ++h)
            {
                const double got =
                    test::toDb (test::toneAmplitude (x[0], 0, frames, 1000.0 * h, saturationRate));
                if (h % 2 == 0)
                {
                    EXPECT_LT (got, -110.0) << "even harmonic " << h << " level " << level;
                    continue;
                }
                const double want =
                    test::toDb (test::toneAmplitude (expected, 0, frames, 1000.0 * h, saturationRate));
                // Harmonics this weak are skipped, since a tiny absolute error would exceed 0.05
                // dB.
                if (want < -80.0)
                    continue;
                EXPECT_NEAR (got, want, 0.05)
                    << "harmonic " << h << " level " << level << " amount " << amount << " comp " << comp;
            }
        }
}

TEST (SaturationTest, SignIsKeptZeroStaysZeroAndLargeInputsHitTheCeiling)
{
    auto module = test::createKind ("saturation", {{Saturation::amount, 0.5f}});
    const auto& saturation = dynamic_cast<const Saturation&> (*module);
    test::Signals x{{0.0f, -0.0f, 1e-3f, -1e-3f, 0.7f, -0.7f, 1e6f, -1e6f}, test::Signal (8)};
    test::runKind (*module, x, 8);
    EXPECT_EQ (x[0][0], 0.0f);
    // Equality treats 0 and -0 as the same, so the sign bit needs its own check.
    EXPECT_FALSE (std::signbit (x[0][0]));
    EXPECT_EQ (x[0][1], 0.0f);
    EXPECT_TRUE (std::signbit (x[0][1]));
    for (int i = 2; i < 8; i += 2)
    {
        EXPECT_GT (x[0][(std::size_t)i], 0.0f);
        EXPECT_EQ (x[0][(std::size_t)i + 1], -x[0][(std::size_t)i]);
    }
    // Beyond 40 / inputScale every input gives the table's last value.
    const float ceiling = x[0][6];
    // Just past the table's end and far past it. At drive 0.5 the input scale is about 5.93, so
    // the end lies near 6.75 and the first sample near 6.81.
    test::Signals y{{40.0f / saturation.inputGain() * 1.01f, 200.0f}, {0.0f, 0.0f}};
    test::runKind (*module, y, 2);
    EXPECT_EQ (y[0][0], ceiling);
    EXPECT_EQ (y[0][1], ceiling);
    EXPECT_NEAR (ceiling, Reference (0.5, 0.0) (1e6), 1e-6);
}

TEST (SaturationTest, DriveOutsideItsRangeActsAsTheNearestEnd)
{
    const auto render = [] (float amount)
    {
        auto module = test::createKind ("saturation", {{Saturation::amount, amount}});
        test::Signals x{test::sine (960, 1000.0, saturationRate, 1.5),
                        test::sine (960, 1000.0, saturationRate, 0.2)};
        test::runKind (*module, x, 512);
        return x;
    };
    EXPECT_EQ (render (-3.0f), render (0.0f));
    EXPECT_EQ (render (7.0f), render (1.0f));
    // Guards the two equalities above, which would also hold if drive had no effect.
    EXPECT_NE (render (0.0f), render (1.0f));
}

TEST (SaturationTest, TheCurveTableIsBuiltOnceAcrossPrepares)
{
    auto module = test::createKind ("saturation");
    // The curve does not depend on sample rate or block size, so changing both must not rebuild
    // it.
    module->prepare (44100.0, 256);
    module->prepare (96000.0, 64);
    EXPECT_EQ (dynamic_cast<const Saturation&> (*module).tableBuilds(), 1);
}
} // namespace
} // namespace halvek::fx
