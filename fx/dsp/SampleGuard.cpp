// Classifies by exponent bits: all ones (Inf, NaN) or all zeros with a nonzero mantissa.
#include "fx/dsp/SampleGuard.h"

#include <cstdint>
#include <cstring>

namespace halvek::fx
{
void zeroUnsafeSamples (float* const* channels, int numChannels, int numFrames) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c];
        if (samples == nullptr)
            continue;
        for (int i = 0; i < numFrames; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            const std::uint32_t exponent = bits & 0x7f800000u;
            // Subnormals go; a signed zero is kept as it is.
            if (exponent == 0x7f800000u || (exponent == 0u && (bits & 0x007fffffu) != 0u))
                samples[i] = 0.0f;
        }
    }
}
} // namespace halvek::fx
