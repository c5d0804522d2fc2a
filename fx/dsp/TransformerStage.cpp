// The transformer stage's coefficients, curve table and per-sample model.
#include "fx/dsp/TransformerStage.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

void TransformerStage::setUp (const Block& block, double sampleRate)
{
    b = block;
    fs = sampleRate;
    T = 1.0 / fs;

    // Needs fs from above; it writes the same five values back into b.
    setFilters (b[0], b[1], b[2], b[3], b[4]);
    // The factor fs turns the sample-to-sample differences of h squared and h cubed in run() into
    // rates of change, so the weights act alike at any sample rate.
    wSquare = b[7] * fs / 6283.185307179586;
    wCube = b[8] * fs / 6283.185307179586;
    fluxStep = fluxRate * T;
    peakDecay = std::exp (-T / b[19]);

    const double omega = std::min (pi, 2.0 * pi * 20000.0 / fs);
    const double ratio = 20000.0 / b[5];
    const double qs = 1.0 - 1.0 / (1.0 + ratio * ratio);
    // The smoother (1 - r) + r z^-1 has power 1 - 2 r (1 - r) (1 - cos omega); r is the smaller
    // root that matches a one-pole low-pass at b[5] at 20 kHz. The inner min keeps the root real
    // and r at most 0.5. A 20 kHz pole at fs = 40000 gives 0.5 - sqrt (0.125), about 0.146.
    r = 0.5 - std::sqrt (0.25 - std::min (qs / (2.0 * (1.0 - std::cos (omega))), 0.25));

    slope = 0.0;
    for (int k = 1; k <= 8; ++k)
        slope += b[(std::size_t) (8 + k)];
    table.assign (tablePoints, 0.0);
    for (int i = 0; i < tablePoints; ++i)
    {
        // Square spacing crowds the points near 0, where the narrowest tanh terms bend: i = 1024
        // is m = 1, i = 2048 is m = 4.
        const double m = 4.0 * std::pow (i / 2048.0, 2.0);
        double sum = 0.0;
        for (int k = 1; k <= 8; ++k)
        {
            // Scales rise by half decades from 0.0001 to about 0.316. Multiplying tanh by s gives
            // each term slope 1 at 0, hence slope as the plain sum of weights.
            const double s = std::pow (10.0, -4.0 + (k - 1) / 2.0);
            sum += b[(std::size_t) (8 + k)] * s * std::tanh (m / s);
        }
        table[(std::size_t)i] = sum;
    }

    gainRamp.setTarget (1, 0, gainRamp.targetValue());
    colourRamp.setTarget (1, 0, colourRamp.targetValue());
    clear();
}

void TransformerStage::setFilters (double shelfDb, double shelfHz, double highPassHz, double highPassQ,
                                   double baseHz) noexcept
{
    b[0] = shelfDb;
    b[1] = shelfHz;
    b[2] = highPassHz;
    b[3] = highPassQ;
    b[4] = baseHz;

    const double tA = std::tan (pi * shelfHz / fs), g0 = std::pow (10.0, shelfDb / 20.0);
    // DC gain comes out as g0 and the gain at half the sample rate as 1; 0 dB makes lsB1 equal
    // lsA1, so the shelf passes its input unchanged.
    lsB0 = (g0 * tA + 1.0) / (tA + 1.0);
    lsB1 = (g0 * tA - 1.0) / (tA + 1.0);
    lsA1 = (tA - 1.0) / (tA + 1.0);

    const double tB = std::tan (pi * highPassHz / fs), q = highPassQ, d = 1.0 + tB / q + tB * tB;
    hpB0 = 1.0 / d;
    hpB1 = -2.0 / d;
    hpB2 = 1.0 / d;
    hpA1 = 2.0 * (tB * tB - 1.0) / d;
    hpA2 = (1.0 - tB / q + tB * tB) / d;

    w0 = 2.0 * pi * baseHz;
}

void TransformerStage::clear() noexcept
{
    channels = {};
}

double TransformerStage::magnetising (double z) const noexcept
{
    const double magnitude = std::min (std::fabs (z), 4.0);
    // Inverts the table's square spacing: |z| = 1 lands on 1024 exactly.
    double position = 2048.0 * std::sqrt (magnitude / 4.0);
    position = position > 0.0 ? position : 0.0; // NaN reads as 0
    // Stopping at 2047 keeps i + 1 inside the table; |z| = 4 then reads the last entry through
    // frac = 1.
    const int i = std::min ((int)position, 2047);
    const double frac = position - i;
    const double v = table[(std::size_t)i] + (table[(std::size_t)i + 1] - table[(std::size_t)i]) * frac;
    return z < 0.0 ? -v : v; // odd: the sign of z times the curve at |z|
}

void TransformerStage::process (float* left, float* right, std::int32_t frames) noexcept
{
    if (table.empty())
        return; // never set up: nothing to run
    gainRamp.beginBlock (frames);
    colourRamp.beginBlock (frames);
    run (channels[0], left, frames);
    if (right != nullptr)
        run (channels[1], right, frames);
    gainRamp.endBlock (frames);
    colourRamp.endBlock (frames);
}

void TransformerStage::run (Channel& c, float* x, std::int32_t frames) noexcept
{
    const double feedback = b[6], depth = b[17], levelScale = b[18];
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const double a = gainRamp.valueAfter (n + 1), amount = colourRamp.valueAfter (n + 1);
        const double in = x[n] * a;
        const double y1 = lsB0 * in + lsB1 * c.xPrev - lsA1 * c.y1Prev;
        c.xPrev = in;
        const double h = hpB0 * y1 + hpB1 * c.y1Prev + hpB2 * c.y1Prev2 - hpA1 * c.hPrev - hpA2 * c.hPrev2;
        // The high-pass above still needed the old y1Prev, so the history shifts only now.
        c.y1Prev2 = c.y1Prev;
        c.y1Prev = y1;

        c.peak = std::max (c.peak * peakDecay, std::fabs (c.flux));
        // Uses the previous sample's current and flux, so the curve needs no iterative solve.
        const double argument = feedback * c.current + c.flux;
        double magnetisingCurrent = magnetising (argument);
        if (amount != 1.0)
            magnetisingCurrent += (amount - 1.0) * (magnetisingCurrent - slope * argument);
        // The base rises to (depth + 1) w0 at rest and falls toward w0 as the flux peak grows.
        const double z = (depth / (c.peak / levelScale + 1.0) + 1.0) * w0;
        // The leak acts on the flux after this sample's update; solving that for the current puts
        // z T + 1 in the divisor.
        const double current = (-z / fluxRate * c.flux + wSquare * (h * h - c.hPrev * c.hPrev) + h +
                                wCube * (h * h * h - c.hPrev * c.hPrev * c.hPrev) - magnetisingCurrent) /
                               (z * T + 1.0);
        c.hPrev2 = c.hPrev;
        c.hPrev = h;
        c.flux += fluxStep * current;
        // c.current still holds the previous sample here, so it must be overwritten afterwards.
        x[n] = (float)(((1.0 - r) * current + r * c.current) / a);
        c.current = current;
    }
    // Finite input keeps every state finite; a state that turned anyway starts again from rest.
    if (!std::isfinite (c.flux) || !std::isfinite (c.current) || !std::isfinite (c.hPrev) ||
        !std::isfinite (c.peak))
        c = {};
}
} // namespace halvek::fx
