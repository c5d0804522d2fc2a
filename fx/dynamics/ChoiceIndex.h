// How the compressor kinds read a choice parameter: the nearest integer (halves away from zero)
// clamped to the choices.
#pragma once

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
inline int choiceIndex (float value, int count) noexcept
{
    if (!(value == value)) // NaN picks the first choice
        return 0;
    const float clamped = std::clamp (value, -1.0e6f, 1.0e6f);
    return std::clamp ((int)std::lround (clamped), 0, count - 1);
}

// The nearest integer without clamping (for the switches that test for one exact value).
inline long nearestInteger (float value) noexcept
{
    if (!(value == value))
        return 0;
    return std::lround (std::clamp (value, -1.0e6f, 1.0e6f));
}
} // namespace halvek::fx
