// Conversion of float samples into head storage.
#include "sampler/samples/ConvertSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
namespace
{
// std::lround of x / scale limited to +-limit, for finite x, without a library call: the quotient
// is limited first (the same result), truncated, and moved one away from zero when the part cut
// off is at least a half. The part cut off is exact below 2^23, and beyond it x / scale is whole.
inline std::int32_t roundedLevel (float x, float scale, float limit) noexcept
{
    const float y = std::clamp (x / scale, -limit, limit);
    const auto t = (std::int32_t) y;
    const float cut = y - (float) t;
    return t + (cut >= 0.5f ? 1 : 0) - (cut <= -0.5f ? 1 : 0);
}

constexpr int runLength = 256;

float peakOf (const float* samples, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}
} // namespace

void convertSamples (SampleData::Channel& channel, const float* samples, int n, int format, void* destination)
{
    n = std::max (n, 0);
    channel.format = format;
    channel.frames = n;
    channel.scale = 1.0f;
    const float peak = peakOf (samples, n);

    if (format == SampleData::int24Format)
    {
        channel.scale = peak > 0.0f ? peak / 8388607.0f : 1.0f;
        auto* out = static_cast<std::uint8_t*> (destination);
        if (out == nullptr)
        {
            channel.packed24.resize ((std::size_t) n * 3);
            out = channel.packed24.data();
        }
        // Levels of a run first (a loop that vectorises), then their three bytes each.
        std::int32_t levels[runLength];
        for (int from = 0; from < n; from += runLength)
        {
            const int count = std::min (runLength, n - from);
            for (int i = 0; i < count; ++i)
                levels[i] = roundedLevel (samples[from + i], channel.scale, 8388607.0f);
            for (int i = 0; i < count; ++i)
            {
                const auto v = levels[i];
                out[3 * (from + i)] = (std::uint8_t) v;
                out[3 * (from + i) + 1] = (std::uint8_t) (v >> 8);
                out[3 * (from + i) + 2] = (std::uint8_t) (v >> 16);
            }
        }
        channel.data = destination;
    }
    else if (format == SampleData::int16Format)
    {
        channel.scale = peak > 0.0f ? peak / 32767.0f : 1.0f;
        auto* out = static_cast<std::int16_t*> (destination);
        if (out == nullptr)
        {
            channel.shorts.resize ((std::size_t) n);
            out = channel.shorts.data();
        }
        for (int i = 0; i < n; ++i)
            out[i] = (std::int16_t) roundedLevel (samples[i], channel.scale, 32767.0f);
        channel.data = destination;
    }
    else
    {
        channel.format = SampleData::floatFormat;
        if (destination != nullptr)
            std::memcpy (destination, samples, (std::size_t) n * sizeof (float));
        else
            channel.floats.assign (samples, samples + n);
        channel.data = destination;
    }
}
} // namespace halvek::sampler
