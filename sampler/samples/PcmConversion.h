// Conversion of stored PCM and float samples to float, shared by the WAV reader, block decoding
// and the disk streamer. Stored float samples that are NaN or infinite read as 0.
#pragma once

#include "sampler/samples/LittleEndian.h"
#include "sampler/samples/Stored24.h"

#include <cmath>
#include <cstdint>

namespace halvek::sampler
{
// One stored sample at p, in the layout of `bits` (16, 24 or 32) and the float flag.
inline float pcmToFloat (const std::uint8_t* p, int bits, bool isFloat)
{
    switch (bits)
    {
        case 16:
            return (float) (std::int16_t) le::u16 (p) * (1.0f / 32768.0f);
        case 24:
            return (float) stored24At (p) * stored24Unit;
        case 32:
        {
            if (isFloat)
            {
                const auto value = le::f32 (p);
                return std::isfinite (value) ? value : 0.0f;
            }
            return (float) ((double) (std::int32_t) le::u32 (p) * (1.0 / 2147483648.0));
        }
        default:
            return 0.0f;
    }
}

// De-interleaves `frames` frames of `channels` stored channels into the outputs that are not null.
// The layout is chosen once per call so that each loop converts one format.
inline void deinterleavePcm (const std::uint8_t* bytes, int frames, int channels, int bits, bool isFloat,
                             float* const* outputs, int outputCount)
{
    const int sampleBytes = bits / 8;
    const int frameBytes = sampleBytes * channels;
    for (int c = 0; c < outputCount && c < channels; ++c)
    {
        auto* out = outputs[c];
        if (out == nullptr)
            continue;
        const auto* p = bytes + c * sampleBytes;
        if (bits == 16)
            for (int f = 0; f < frames; ++f, p += frameBytes)
                out[f] = (float) (std::int16_t) le::u16 (p) * (1.0f / 32768.0f);
        else if (bits == 24)
            for (int f = 0; f < frames; ++f, p += frameBytes)
                out[f] = (float) stored24At (p) * stored24Unit;
        else
            for (int f = 0; f < frames; ++f, p += frameBytes)
                out[f] = pcmToFloat (p, bits, isFloat);
    }
}
} // namespace halvek::sampler
