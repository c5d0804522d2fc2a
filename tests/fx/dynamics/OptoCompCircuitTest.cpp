// The tube opto compressor: emphasis and peak settings, the tube shaper's harmonics against the
// Fourier coefficients of its curve computed here in double, its DC blocker, and settling of the
// photocell onto its static curve.
#include "fx/dynamics/OptoCompCircuit.h"

#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double optoCompCircuitRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

CircuitSettings settingsOf (std::initializer_list<std::pair<int, float>> values)
{
    OptoCompCircuit opto;
    for (const auto& [index, value] : values)
        opto.setParam (index, value);
    return opto.settingsNow();
}

TEST (OptoCompCircuitTest, EmphasisShapesTheSideChainShelf)
{
    auto s = settingsOf ({});
    EXPECT_EQ (s.scLowShelfHz, 991.57);
    EXPECT_EQ (s.scLowShelfDb, 2.7186);
    s = settingsOf ({{OptoCompCircuit::emphasis, 0.01f}});
    EXPECT_NEAR (s.scLowShelfHz, 1.0 / (2 * pi * (1e6 * 100.0 / (1e6 + 100.0)) * 1e-9), 1.0);
    EXPECT_NEAR (s.scLowShelfHz, 1.59e6, 0.01e6);
    EXPECT_NEAR (s.scLowShelfDb, -0.00087, 0.00001);
    s = settingsOf ({{OptoCompCircuit::emphasis, 100.0f}});
    EXPECT_NEAR (s.scLowShelfHz, 318.3, 0.05);
    EXPECT_NEAR (s.scLowShelfDb, -6.02, 0.005);
    s = settingsOf ({{OptoCompCircuit::emphasis, 50.0f}});
    EXPECT_NEAR (s.scLowShelfHz, 477.5, 0.05);
    EXPECT_NEAR (s.scLowShelfDb, -3.52, 0.005);
    EXPECT_EQ (s.scHighPassQ, 0.85288);
}

TEST (OptoCompCircuitTest, PeakReductionSetsTheThreshold)
{
    EXPECT_NEAR (settingsOf ({}).thresholdDb, -15.946, 1e-12);
    EXPECT_NEAR (settingsOf ({{OptoCompCircuit::peak, 100.0f}}).thresholdDb, -63.4462, 1e-9);
    EXPECT_NEAR (settingsOf ({{OptoCompCircuit::peak, 0.0f}}).thresholdDb, 15.7208, 1e-9);
    const auto s = settingsOf ({{OptoCompCircuit::gain, -30.0f}});
    EXPECT_NEAR (s.outputGain, 0.1, 1e-12); // a negative gain counts as 0: -20 dB
    EXPECT_EQ (s.topology, 2);
    EXPECT_EQ (s.elementType, 2);
    EXPECT_EQ (s.timing.nodes, 3);
    OptoCompCircuit opto;
    EXPECT_EQ (opto.latencySamples(), 0);
}

TEST (OptoCompCircuitTest, ShaperMapsOneToItsFigure)
{
    EXPECT_NEAR (OptoCompCircuit::shape (1.0f, 0.0068f, 0.0605f), 0.0068 + 1.0 / std::sqrt (1.121), 1e-6);
}

TEST (OptoCompCircuitTest, ConstantInputSettlesToZeroThroughTheDcBlocker)
{
    OptoCompCircuit opto;
    opto.setParam (OptoCompCircuit::mix, 0.0f);
    opto.prepare (optoCompCircuitRate, 512);
    test::Signals x{test::Signal (48000, 0.5f), test::Signal (48000, -0.25f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, x, 512);
    EXPECT_LT (std::abs (x[0].back()), 1e-4);
    EXPECT_LT (std::abs (x[1].back()), 1e-4);
}

// Amplitude of harmonic k of s(A sin t), from its Fourier integrals (exact for a periodic
// integrand sampled uniformly).
double shaperHarmonic (double amplitude, int k)
{
    const int points = 8192;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double t = 2.0 * pi * i / points;
        const double x = amplitude * std::sin (t);
        const double s = 0.0068 * x * x + x / std::sqrt (2.0 * 0.0605 * x * x + 1.0);
        re += s * std::cos (k * t);
        im += s * std::sin (k * t);
    }
    return 2.0 * std::sqrt (re * re + im * im) / points;
}

TEST (OptoCompCircuitTest, ShaperHarmonicsAreTheCurvesFourierCoefficients)
{
    for (const double levelDb : {-20.0, -12.0, -6.0, 0.0})
    {
        const double amplitude = std::pow (10.0, levelDb / 20.0);
        OptoCompCircuit opto;
        opto.setParam (OptoCompCircuit::mix, 0.0f);
        opto.prepare (optoCompCircuitRate, 512);
        test::Signals x{test::sine (96000, 1000.0, optoCompCircuitRate, amplitude),
                        test::sine (96000, 1000.0, optoCompCircuitRate, amplitude)};
        test::runInBlocks ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, x, 512);
        int compared = 0;
        for (int k = 1; k <= 7; ++k)
        {
            const double expectedDb = test::toDb (shaperHarmonic (amplitude, k));
            if (expectedDb < -80.0)
                continue;
            ++compared;
            EXPECT_NEAR (
                test::toDb (test::toneAmplitude (x[0], 48000, 48000, 1000.0 * k, optoCompCircuitRate)),
                expectedDb, 0.05)
                << levelDb << " dBFS, harmonic " << k;
        }
        EXPECT_GE (compared, levelDb < -10.0 ? 1 : 3);
    }
}

// Settled gain (dB) of the fundamental of a 1 kHz sine of peak `levelDb` through a fresh kind at
// this Peak, over the last half second of two (the cell charges over most of a second).
double settledGainDb (float peak, double levelDb)
{
    OptoCompCircuit opto;
    opto.setParam (OptoCompCircuit::peak, peak);
    opto.prepare (optoCompCircuitRate, 512);
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    test::Signals x{test::sine (96000, 1000.0, optoCompCircuitRate, amplitude),
                    test::sine (96000, 1000.0, optoCompCircuitRate, amplitude)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, x, 512);
    return test::toDb (test::toneAmplitude (x[0], 48000, 48000, 1000.0, optoCompCircuitRate) / amplitude);
}

TEST (OptoCompCircuitTest, EveryPeakSettingPassesQuietTonesAndCompressesLouderOnesAsItReports)
{
    for (const float peak : {40.0f, 70.0f, 100.0f})
    {
        // Far below every threshold the cell stays dark: unity gain.
        double previous = settledGainDb (peak, -90.0);
        EXPECT_NEAR (previous, 0.0, 0.5) << "Peak " << peak;
        OptoCompCircuit opto;
        opto.setParam (OptoCompCircuit::peak, peak);
        int compressing = 0;
        for (const double levelDb : {-60.0, -40.0, -20.0, 0.0})
        {
            const double measured = settledGainDb (peak, levelDb);
            const double reported = opto.gainReductionDb ((float)levelDb);
            EXPECT_NEAR (measured, reported, 1.0) << "Peak " << peak << " at " << levelDb << " dBFS";
            // Above the threshold every 20 dB louder is turned down further.
            if (reported < -1.0)
            {
                EXPECT_LT (measured, previous - 1.0) << "Peak " << peak << " at " << levelDb << " dBFS";
                ++compressing;
            }
            previous = measured;
        }
        EXPECT_GE (compressing, peak < 50.0f ? 1 : peak < 80.0f ? 3 : 4) << "Peak " << peak;
    }
}

TEST (OptoCompCircuitTest, PhotocellThroughAFlatSideChainSettlesOnTheStaticCurve)
{
    // The kind's own photocell, timing and gain element, with the side chain made flat so that a
    // square wave of constant magnitude reaches the detector unchanged.
    OptoCompCircuit opto;
    opto.setParam (OptoCompCircuit::peak, 60.0f);
    auto s = opto.settingsNow();
    s.scHighPassHz = 0.0;
    s.scHighPassQ = 0.0;
    s.scLowShelfDb = 0.0;
    s.colourLinear = s.colourSquare = s.colourQuartic = 0.0;
    for (const double amplitude : {0.5, 0.7, 1.0})
    {
        CircuitModel m;
        m.configure (s, CircuitModel::rampJump, 0);
        m.setSampleRate (optoCompCircuitRate);
        std::vector<float> l (96000 * 2), r (96000 * 2);
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = (float)((i / 4) % 2 == 0 ? amplitude : -amplitude);
        m.process (l.data(), r.data(), (int)l.size());
        const double measured = 20.0 * std::log10 (std::abs (l.back()) / amplitude);
        const double expected = m.staticGainDb (20.0 * std::log10 (amplitude));
        EXPECT_NEAR (measured, expected, 0.1) << amplitude;
        EXPECT_LT (expected, -3.0) << amplitude;
    }
}
} // namespace
} // namespace halvek::fx
