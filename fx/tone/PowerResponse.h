// The squared magnitude of a biquad as a ratio of two quadratics in cos(w), which the rate
// matching evaluates, differentiates and solves without complex arithmetic. Any thread.
#pragma once

#include "fx/tone/MatchedDesign.h"

#include <array>

namespace halvek::fx
{
// |H|^2 = (n0 + n1 c + n2 c^2) / (d0 + d1 c + d2 c^2) with c = cos(w).
struct PowerResponse
{
    std::array<double, 3> n{}, d{};

    explicit PowerResponse (const MatchedCoefficients& k) noexcept
    {
        const auto [b0, b1, b2, a1, a2] = k;
        n = {b0 * b0 + b1 * b1 + b2 * b2 - 2.0 * b0 * b2, 2.0 * (b0 * b1 + b1 * b2), 4.0 * b0 * b2};
        d = {1.0 + a1 * a1 + a2 * a2 - 2.0 * a2, 2.0 * (a1 + a1 * a2), 4.0 * a2};
    }
    double at (double c) const noexcept
    {
        return (n[0] + n[1] * c + n[2] * c * c) / (d[0] + d[1] * c + d[2] * c * c);
    }
};
} // namespace halvek::fx
