// The hysteresis stage against a fine integration of the Jiles-Atherton equation written out here,
// its odd symmetry (no even harmonics), and the edge behaviour of its step.
#include "fx/dsp/HysteresisStage.h"

#include "fx/dsp/Oversampler4x.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
// dM/dt of the model with saturation 1: k = 0.15, a = 0.2, c = 0.5, alpha = min(c', 0.01).
struct JilesAtherton
{
    double k = 0.15, a = 0.2, c = 0.5;
    double alpha() const { return std::min (0.25 * (1.0 - c) * k, 0.01); }

    double rate (double h, double m, double hDot) const
    {
        const double q = (h + alpha() * m) / a;
        double l, dl;
        if (std::abs (q) < 1e-4)
        {
            l = q / 3.0;
            dl = 1.0 / 3.0;
        }
        else
        {
            l = std::cosh (q) / std::sinh (q) - 1.0 / q;
            const double s = std::sinh (q);
            dl = 1.0 / (q * q) - 1.0 / (s * s);
        }
        const double gap = l - m;
        const double direction = hDot >= 0.0 ? 1.0 : -1.0;
        const double den = direction * (1.0 - c) * k - alpha() * gap;
        const bool moving = (hDot >= 0.0) == (gap >= 0.0) && std::abs (den) > 1e-12;
        const double irreversible = moving ? (1.0 - c) * gap / den : 0.0;
        return (c * dl / a + irreversible) / (1.0 - c * alpha() * dl / a) * hDot;
    }

    // M after one sample of length dt with H moving linearly from h0 to h1, in `steps` RK4 steps.
    double integrate (double h0, double h1, double m, double dt, int steps) const
    {
        const double hDot = (h1 - h0) / dt;
        const double step = dt / steps;
        for (int i = 0; i < steps; ++i)
        {
            const double t0 = h0 + hDot * step * i;
            const double tm = t0 + hDot * step / 2.0;
            const double t1 = t0 + hDot * step;
            const double k1 = rate (t0, m, hDot);
            const double k2 = rate (tm, m + step / 2.0 * k1, hDot);
            const double k3 = rate (tm, m + step / 2.0 * k2, hDot);
            const double k4 = rate (t1, m + step * k3, hDot);
            m += step * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
        }
        return m;
    }
};

TEST (HysteresisStageTest, EachTickMatchesAFineIntegrationForInputsUpToTwo)
{
    // Full-scale (+-2) sines up to 1 kHz at the 4x rate. One Runge-Kutta step per sample cannot
    // follow the switch of the irreversible term inside a step much faster than that.
    constexpr double hostRate = 48000.0;
    const JilesAtherton model;
    for (const double hz : {20.0, 100.0, 300.0, 1000.0})
    {
        HysteresisStage stage;
        stage.prepare (hostRate);
        double worst = 0.0;
        for (int i = 1; i < 4 * 4800; ++i)
        {
            const double x = 2.0 * std::sin (2.0 * 3.14159265358979 * hz * i / (4.0 * hostRate));
            const double h0 = stage.lastInput, m0 = stage.magnetisation;
            stage.tick (x);
            const double expected = model.integrate (h0, x, m0, 1.0 / (4.0 * hostRate), 64);
            worst = std::max (worst, std::abs (stage.magnetisation - expected));
            // The oracle restarts from the stage's own state each tick (one-step error only).
        }
        EXPECT_LT (worst, 1e-4) << hz << " Hz";
    }
}

TEST (HysteresisStageTest, SineThroughTheOversampledStageHasNoEvenHarmonics)
{
    constexpr double rate = 48000.0;
    HysteresisStage stage;
    stage.prepare (rate);
    Oversampler4x os;
    const int frames = 48000;
    std::vector<double> y ((std::size_t)frames);
    for (int i = 0; i < frames; ++i)
    {
        auto quad = os.up (0.8 * std::sin (2.0 * 3.14159265358979 * 1000.0 * i / rate));
        for (auto& v : quad)
            v = stage.tick (v);
        y[(std::size_t)i] = os.down (quad);
    }
    const int from = frames - 9600, count = 9600;
    const double fundamental = test::toneAmplitude (y, from, count, 1000.0, rate);
    EXPECT_GT (test::toDb (fundamental), -20.0);
    EXPECT_GT (test::toDb (test::toneAmplitude (y, from, count, 3000.0, rate)), -100.0); // it does distort
    for (const double harmonic : {2000.0, 4000.0, 6000.0, 8000.0})
        EXPECT_LT (test::toDb (test::toneAmplitude (y, from, count, harmonic, rate)), -100.0) << harmonic;
}

TEST (HysteresisStageTest, SilenceStaysExactlyZero)
{
    HysteresisStage stage;
    stage.prepare (44100.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (stage.tick (0.0), 0.0);
}

TEST (HysteresisStageTest, ConstantInputHoldsTheMagnetisationAndTheOutputDecaysWithTheBlocker)
{
    HysteresisStage stage;
    stage.prepare (48000.0);
    stage.tick (0.5);
    const double m = stage.magnetisation;
    double previous = stage.tick (0.5);
    EXPECT_EQ (stage.magnetisation, m);
    for (int i = 0; i < 100; ++i)
    {
        const double y = stage.tick (0.5);
        EXPECT_EQ (stage.magnetisation, m);
        EXPECT_NEAR (y, previous * stage.dcCoef, 1e-15);
        previous = y;
    }
    EXPECT_NEAR (stage.dcCoef, 1.0 - 2.0 * 3.14159265358979 * 10.0 / 192000.0, 1e-15);
}

TEST (HysteresisStageTest, HugeJumpsMoveTheMagnetisationByAtMostTheStepLimit)
{
    HysteresisStage stage;
    stage.prepare (48000.0);
    double last = 0.0;
    for (const double x : {1e6, -1e6, 3.0, -0.1, 1e9, 0.0})
    {
        const double m0 = stage.magnetisation;
        stage.tick (x);
        EXPECT_LE (std::abs (stage.magnetisation - m0), 0.5 * std::abs (x - last) + 0.25 + 1e-15);
        EXPECT_LE (std::abs (stage.magnetisation), 1.5);
        EXPECT_TRUE (std::isfinite (stage.output));
        last = x;
    }
}

TEST (HysteresisStageTest, TinyFieldsUseTheSeriesValues)
{
    // Near H = 0 the reversible slope is c L'/a with L' = 1/3: for tiny steps from rest the
    // magnetisation moves by the reversible and irreversible share of L = Q/3.
    HysteresisStage stage;
    stage.prepare (48000.0);
    const double x = 1e-7;
    stage.tick (x);
    EXPECT_TRUE (std::isfinite (stage.magnetisation));
    EXPECT_GT (stage.magnetisation, 0.0);
    EXPECT_LT (stage.magnetisation, x); // well below the field: the model is soft near zero
}

TEST (HysteresisStageTest, RisingInputWithTheTargetBelowMovesOnlyTheReversiblePart)
{
    // M above its Langevin target while H rises: only the reversible slope c L'/a / (1 - c alpha L'/a).
    HysteresisStage stage;
    stage.prepare (48000.0);
    stage.magnetisation = 0.9;
    stage.lastInput = 0.0;
    const double h = 1e-3;
    stage.tick (h);
    const double alpha = std::min (0.25 * 0.5 * 0.15, 0.01);
    // L'(Q) for Q = (H + alpha M) / a is close to 1/3 here; reversible slope only.
    const double q = (h / 2.0 + alpha * 0.9) / 0.2;
    const double dl = 1.0 / (q * q) - 1.0 / std::pow (std::sinh (q), 2);
    const double reversible = 0.5 * dl / 0.2 / (1.0 - 0.5 * alpha * dl / 0.2);
    EXPECT_NEAR (stage.magnetisation - 0.9, reversible * h, 1e-6);
}
} // namespace
} // namespace halvek::fx
