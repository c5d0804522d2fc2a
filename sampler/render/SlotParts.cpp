// Split and mix of a natural slot's channels: the SSE2 split (SlotSplitKernel.h) and grid mix
// (SlotMixKernel.h, four frames per register), and the choice between them and the AVX and FMA
// ones. In the SSE2 and AVX forms every value comes from the same IEEE operations in the same order
// as the plain form (products and sums kept apart, never fused), so the result equals it to the bit.
#include "sampler/render/SlotParts.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/render/SlotMixKernel.h"
#include "sampler/render/SlotSplitKernel.h"
#include "sampler/render/SlotSplitMixKernel.h"

#include <emmintrin.h>

namespace halvek::sampler
{

void splitSlotChannels (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                        int count, int frames, SplitKernel kernel) noexcept
{
    if (count <= 0 || frames <= 0)
        return;
    const bool fused = (kernel == SplitKernel::widest || kernel == SplitKernel::fma) && cpuFeatures().avx &&
                       cpuFeatures().fma;
    if (fused && kernel == SplitKernel::widest && cpuFeatures().avx512)
        splitSlotChannelsFma32 (split, band, channels, count, frames);
    else if (fused)
        splitSlotChannelsFma (split, band, channels, count, frames);
    else if (kernel != SplitKernel::sse2 && cpuFeatures().avx)
        splitSlotChannelsAvx (split, band, channels, count, frames);
    else
        slotsplit::splitChannels<slotsplit::BandPairs> (split, band, channels, count, frames);
}

namespace
{
// Four frames per SSE register.
struct MixSse
{
    using Register = __m128;
    static constexpr int width = 4;
    static Register set1 (float x) noexcept { return _mm_set1_ps (x); }
    static Register ramp() noexcept { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }
    static Register load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, Register x) noexcept { _mm_storeu_ps (p, x); }
    static Register add (Register a, Register b) noexcept { return _mm_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm_div_ps (a, b); }
    static constexpr bool fused = false;
    static Register mulAdd (Register a, Register b, Register c) noexcept { return add (mul (a, b), c); }
};
} // namespace

void mixSlotChannel (const SlotChannelMix& channel, float* out, std::int64_t first, int frames,
                     SplitKernel kernel) noexcept
{
    if (frames <= 0)
        return;
    if ((kernel == SplitKernel::widest || kernel == SplitKernel::fma) && cpuFeatures().avx &&
        cpuFeatures().fma)
        mixSlotChannelFma (channel, out, first, frames);
    else if (kernel != SplitKernel::sse2 && cpuFeatures().avx)
        mixSlotChannelAvx (channel, out, first, frames);
    else
        slotmix::mixChannel<MixSse> (channel, out, first, frames);
}

void splitAndMixSlotChannels (const SplitLowpass& split, const Bandpass* band,
                              const SlotChannelSplit* channels, const SlotChannelOut* outs, int count,
                              std::int64_t first, int frames, int fadeFrames, int fadeLength,
                              SplitKernel kernel) noexcept
{
    if (count <= 0 || frames <= 0)
        return;
    if (kernel == SplitKernel::widest && cpuFeatures().avx && cpuFeatures().fma && cpuFeatures().avx512)
    {
        splitAndMixSlotChannelsFma32 (split, band, channels, outs, count, first, frames, fadeFrames,
                                      fadeLength);
        return;
    }
    splitSlotChannels (split, band, channels, count, frames, kernel);
    for (int c = 0; c < count; ++c)
        mixSlotChannel (splitChannelMix (channels[c], outs[c], band != nullptr, fadeFrames, fadeLength),
                        outs[c].out, first, frames, kernel);
}
} // namespace halvek::sampler
