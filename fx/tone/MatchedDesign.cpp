// Poles by the impulse-invariant map of the analog poles; zeros chosen so that the squared
// magnitude matches the prototype at DC, Nyquist and the match frequency.
#include "fx/tone/MatchedDesign.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Turns an analog pole pair, zero pair and gain into digital biquad coefficients. The denominator
// is fixed first; the prototype's power at three frequencies, multiplied by that denominator's
// power, then gives three equations for b0, b1 and b2. The pole and, outside the low-pass form,
// the zero frequencies and Qs must be positive, as they end up in divisors.
constexpr double pi = 3.14159265358979323846;
}

MatchedCoefficients designMatched (double zeroHz, double zeroQ, double poleHz, double poleQ,
                                   double gainFactor, double sampleRate, bool lowPassForm) noexcept
{
    const double wp = 2.0 * pi * poleHz / sampleRate;
    const double zeta = 1.0 / (2.0 * poleQ);
    const double r = std::exp (-zeta * wp);
    // Up to zeta 1 (poleQ of 0.5 or more) the poles are a conjugate pair; beyond it they are two
    // real ones, and cosh replaces the cosine of an imaginary angle.
    const double a1 = zeta <= 1.0 ? -2.0 * r * std::cos (wp * std::sqrt (1.0 - zeta * zeta))
                                  : -2.0 * r * std::cosh (wp * std::sqrt (zeta * zeta - 1.0));
    const double a2 = r * r;

    // The cap holds phi below 1: at 0.45 of the rate it is about 0.976, while at Nyquist b2Term
    // would divide by zero.
    const double fm = std::min (0.45 * sampleRate, lowPassForm ? poleHz : std::sqrt (zeroHz * poleHz));
    const double sinHalf = std::sin (pi * fm / sampleRate);
    const double phi = sinHalf * sinHalf;

    const auto denominator = [&] (double f)
    {
        const double d = poleHz * poleHz - f * f;
        const double e = f * poleHz / poleQ;
        return d * d + e * e;
    };
    const auto numerator = [&] (double f)
    {
        if (lowPassForm)
            return poleHz * poleHz * poleHz * poleHz;
        const double d = zeroHz * zeroHz - f * f;
        const double e = f * zeroHz / zeroQ;
        return gainFactor * gainFactor * (d * d + e * e);
    };

    const double sumDc = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double sumNyquist = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double p0 = sumDc * numerator (0.0) / denominator (0.0);
    const double p1 = sumNyquist * numerator (0.5 * sampleRate) / denominator (0.5 * sampleRate);
    const double r0 = std::sqrt (p0), r1 = std::sqrt (p1);
    const double pm = (sumDc * (1.0 - phi) + sumNyquist * phi - 16.0 * a2 * phi * (1.0 - phi)) *
                      numerator (fm) / denominator (fm);
    // Equals -4 b0 b2: what is left of the power at fm once the DC and Nyquist shares are taken
    // out.
    const double b2Term = (pm - (1.0 - phi) * p0 - phi * p1) / (4.0 * phi * (1.0 - phi));

    const double w = 0.5 * (r0 + r1);
    // The larger root of b0^2 - w b0 - b2Term / 4 = 0, from b0 + b2 = w and the product in b2Term;
    // max keeps the square root real.
    const double b0 = 0.5 * (std::sqrt (std::max (0.0, w * w + b2Term)) + w);
    const double b1 = 0.5 * (r0 - r1);
    const double b2 = -b2Term / (4.0 * b0);
    return {b0, b1, b2, a1, a2};
}
} // namespace halvek::fx
