// What an interpolating read must give, computed here apart from the routine: a noise fixture and
// the read's frames from the phase rows blended in double precision.
#pragma once

#include "sampler/engine/SincTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace halvek::sampler::testing
{
// Frames of uniform noise within +-0.5 from a linear congruential generator.
inline std::vector<float> noise (int frames, std::uint32_t seed)
{
    std::vector<float> v ((std::size_t)frames);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float)((double)seed / 4294967296.0 - 0.5);
    }
    return v;
}

// The phase row below output frame g of a read from `position` at `speed`.
inline int phaseRowOf (double position, double speed, int g)
{
    const double j = g * speed + position;
    return std::min ((int)((j - std::floor (j)) * 512.0), 511);
}

// Output frame g of `channel` read from `position` at `speed`: the phase rows around the position
// blended in double precision, frames outside the sample zero.
inline double interpolationOracle (const std::vector<float>& channel, const SincTable& table, double position,
                                   double speed, int g)
{
    const double j = g * speed + position;
    const double k = std::floor (j);
    const double f = (j - k) * 512.0;
    const int m = std::min ((int)f, 511);
    const double w = f - m;
    const float* a = table.row (m);
    const float* b = table.row (m + 1);
    double sum = 0.0;
    for (int t = 0; t < table.width(); ++t)
    {
        const auto frame = (std::int64_t)k - table.halfWidth + 1 + t;
        if (frame >= 0 && frame < (std::int64_t)channel.size())
            sum += (double)channel[(std::size_t)frame] * ((double)a[t] + ((double)b[t] - (double)a[t]) * w);
    }
    return sum;
}
} // namespace halvek::sampler::testing
