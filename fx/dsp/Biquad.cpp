// Cookbook biquads in double precision, stored as floats.
#include "fx/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Computes terms shared by the filter types, fills numerator b and denominator a in the switch,
// then divides by a0 so that it becomes 1 and need not be stored. Everything stays in double until
// that last step. The caller must keep the frequency above 0 and below half the sample rate, where
// sw and alpha are positive.
BiquadCoefficients designBiquad (const BiquadSpec& spec, double sampleRate)
{
    const double q = std::max ((double)spec.q, 1e-4);
    // Square root of the linear gain: 12 dB gives about 2, and the bell's peak or the shelf's
    // plateau reaches a * a, about 4.
    const double a = std::pow (10.0, spec.gainDb / 40.0);
    const double w0 = 2.0 * 3.14159265358979323846 * spec.frequency / sampleRate;
    const double cw = std::cos (w0), sw = std::sin (w0);
    const double alpha = sw / (2.0 * q);
    const double sa = 2.0 * std::sqrt (a) * alpha;
    double b0, b1, b2, a0, a1, a2;
    switch (spec.type)
    {
    case lowShelf:
        b0 = a * ((a + 1) - (a - 1) * cw + sa);
        b1 = 2 * a * ((a - 1) - (a + 1) * cw);
        b2 = a * ((a + 1) - (a - 1) * cw - sa);
        a0 = (a + 1) + (a - 1) * cw + sa;
        a1 = -2 * ((a - 1) + (a + 1) * cw);
        a2 = (a + 1) + (a - 1) * cw - sa;
        break;
    case highShelf:
        b0 = a * ((a + 1) + (a - 1) * cw + sa);
        b1 = -2 * a * ((a - 1) + (a + 1) * cw);
        b2 = a * ((a + 1) + (a - 1) * cw - sa);
        a0 = (a + 1) - (a - 1) * cw + sa;
        a1 = 2 * ((a - 1) - (a + 1) * cw);
        a2 = (a + 1) - (a - 1) * cw - sa;
        break;
    case lowPass:
        // At a quarter of the sample rate cw is about 0 and sw is 1; with Q 0.5 alpha is 1, so the
        // result is about {0.25, 0.5, 0.25, 0, 0}, which passes a constant signal at gain 1.
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case highPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case notch:
        b0 = 1;
        b1 = -2 * cw;
        b2 = 1;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case bandPass:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case allPass:
        // The numerator is the denominator in reverse order, which keeps the magnitude at 1 and
        // changes only the phase.
        b0 = 1 - alpha;
        b1 = -2 * cw;
        b2 = 1 + alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    default: // the bell, also for any type number outside 1..7
        b0 = 1 + alpha * a;
        b1 = -2 * cw;
        b2 = 1 - alpha * a;
        a0 = 1 + alpha / a;
        a1 = -2 * cw;
        a2 = 1 - alpha / a;
        break;
    }
    return {(float)(b0 / a0), (float)(b1 / a0), (float)(b2 / a0), (float)(a1 / a0), (float)(a2 / a0)};
}
} // namespace halvek::fx
