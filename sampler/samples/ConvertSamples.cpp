// Conversion of float samples into head storage.
#include "sampler/samples/ConvertSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
void convertSamples (SampleData::Channel& channel, const float* samples, int n, int format, void* destination)
{
    n = std::max (n, 0);
    channel.format = format;
    channel.frames = n;
    channel.scale = 1.0f;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    if (format == SampleData::int24Format)
    {
        channel.scale = peak > 0.0f ? peak / 8388607.0f : 1.0f;
        auto* out = static_cast<std::uint8_t*> (destination);
        if (out == nullptr)
        {
            channel.packed24.resize ((std::size_t) n * 3);
            out = channel.packed24.data();
        }
        for (int i = 0; i < n; ++i)
        {
            const auto v = (std::int32_t) std::clamp (std::lroundf (samples[i] / channel.scale), -8388607L, 8388607L);
            out[3 * i] = (std::uint8_t) v;
            out[3 * i + 1] = (std::uint8_t) (v >> 8);
            out[3 * i + 2] = (std::uint8_t) (v >> 16);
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
            out[i] = (std::int16_t) std::clamp (std::lroundf (samples[i] / channel.scale), -32767L, 32767L);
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
