// A cascade of biquads {b0, b1, b2, a1, a2} (a0 = 1) run one frame at a time in transposed direct
// form II, in double: the oracle tests hold filter kernels and bounds against.
#pragma once

#include <array>
#include <cstddef>

namespace halvek::test
{
// One frame x through the sections, history[2 s] and history[2 s + 1] being section s's z1 and z2.
template <std::size_t N>
double runPlainBiquads (const std::array<std::array<double, 5>, N>& sections, double* history, double x)
{
    for (std::size_t s = 0; s < N; ++s)
    {
        const auto& k = sections[s];
        const double y = k[0] * x + history[2 * s];
        history[2 * s] = k[1] * x - k[3] * y + history[2 * s + 1];
        history[2 * s + 1] = k[2] * x - k[4] * y;
        x = y;
    }
    return x;
}
} // namespace halvek::test
