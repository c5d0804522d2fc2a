// The matched second-order design: a digital biquad whose magnitude equals an analog second-order
// prototype at DC, at half the sample rate and at one match frequency, without the bilinear
// map's cramping near Nyquist.
#pragma once

#include <array>

namespace halvek::fx
{
// b0, b1, b2, a1, a2 (a0 = 1) in double precision.
using MatchedCoefficients = std::array<double, 5>;

// Prototype k^2 ((fz^2 - f^2)^2 + (f fz / qz)^2) / ((fp^2 - f^2)^2 + (f fp / qp)^2) in squared
// magnitude, or fp^4 / ((fp^2 - f^2)^2 + (f fp / qp)^2) for the low-pass form (fz, qz and k
// unused). Frequencies in Hz; any thread.
MatchedCoefficients designMatched (double zeroHz, double zeroQ, double poleHz, double poleQ,
                                   double gainFactor, double sampleRate, bool lowPassForm) noexcept;
} // namespace halvek::fx
