// One Runge-Kutta step of dM/dt = dM/dH * dH/dt per sample, with the input taken halfway.
#include "fx/dsp/HysteresisStage.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
}

void HysteresisStage::prepare (double hostRate) noexcept
{
    rate = 4.0 * hostRate;
    timeStep = 1.0 / rate;
    // The feedback factor of a one-pole blocker with its corner near 10 Hz: a 48000 Hz host gives
    // 1 - 62.83 / 192000, about 0.99967.
    dcCoef = 1.0 - twoPi * 10.0 / rate;
    inputScale = 1.0;
    reset();
}

void HysteresisStage::reset() noexcept
{
    magnetisation = 0.0;
    lastInput = 0.0;
    lastMagnetisation = 0.0;
    output = 0.0;
}

double HysteresisStage::tick (double x) noexcept
{
    const double c = reversibility;
    const double k = pinning;
    // With alpha at most a quarter of (1 - c) k, den in the slope below cannot reach zero before
    // |gap| is 4. The defaults give 0.01875, so the 0.01 cap applies.
    const double alpha = std::min (0.25 * (1.0 - c) * k, 0.01);
    const double h = inputScale * x;
    const double h0 = lastInput;
    const double hDot = rate * (h - h0);
    const bool rising = hDot >= 0.0;
    const double delta = rising ? 1.0 : -1.0;

    const auto slope = [&] (double field, double m)
    {
        const double q = (field + alpha * m) / shape;
        double l, lPrime;
        if (std::abs (q) < 1e-4)
        {
            // Series values avoid the cancellation of coth(Q) - 1/Q near 0.
            l = q / 3.0;
            lPrime = 1.0 / 3.0;
        }
        else
        {
            const double coth = 1.0 / std::tanh (q);
            l = coth - 1.0 / q;
            lPrime = 1.0 / (q * q) - coth * coth + 1.0;
        }
        const double gap = l - m;
        const double den = delta * (1.0 - c) * k - alpha * gap;
        double irreversible = 0.0;
        // The irreversible part acts only while the field moves the way that closes the gap;
        // otherwise it would give a negative slope after a reversal. The size test also covers c =
        // 1, where den is 0.
        if (rising == (gap >= 0.0) && std::abs (den) > 1e-12)
            irreversible = (1.0 - c) * gap / den;
        return (c * lPrime / shape + irreversible) / (1.0 - c * alpha * lPrime / shape) * hDot;
    };

    const double m = magnetisation;
    // Both middle evaluations use the mean field, which matches the constant hDot across the step.
    const double hm = 0.5 * (h0 + h);
    const double k1 = slope (h0, m);
    const double k2 = slope (hm, m + 0.5 * timeStep * k1);
    const double k3 = slope (hm, m + 0.5 * timeStep * k2);
    const double k4 = slope (h, m + timeStep * k3);
    // Caps one step's change: a field going from 0 to 0.4 may move the magnetisation by at most
    // 0.45.
    const double bound = 0.5 * std::abs (h - h0) + 0.25;
    const double dM = std::clamp (timeStep * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0, -bound, bound);
    const double next = std::clamp (m + dM, -1.5, 1.5);

    lastInput = h;
    magnetisation = next;
    // Only the change in magnetisation enters, so a constant one lets the output decay to 0.
    const double y = dcCoef * output + (next - lastMagnetisation);
    lastMagnetisation = next;
    output = y;
    return y;
}
} // namespace halvek::fx
