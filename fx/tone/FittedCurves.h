// Interpolation in small fitted tables, as the equalisers map knob values onto the values that
// give their modelled analog response.
#pragma once

#include <array>
#include <cstddef>

namespace halvek::fx::fitted
{
// Log-log interpolation over breakpoints x[] with values y[]: the first value at or below the
// first breakpoint, the last above the last one.
template <std::size_t N>
double logLog (double v, const std::array<double, N>& x, const std::array<double, N>& y) noexcept;

// Linear interpolation over breakpoints x[], clamped at both ends.
template <std::size_t N>
double linear (double v, const std::array<double, N>& x, const std::array<double, N>& y) noexcept;

// The gain breakpoints 0, 3, 9 and 15 dB of an absolute gain.
inline constexpr std::array<double, 4> gainBreakpoints{0.0, 3.0, 9.0, 15.0};

inline double overGain (double absoluteGain, const std::array<double, 4>& y) noexcept
{
    return linear (absoluteGain, gainBreakpoints, y);
}
} // namespace halvek::fx::fitted

#include "fx/tone/FittedCurves.inl"
