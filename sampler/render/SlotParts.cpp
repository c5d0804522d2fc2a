// Split and mix of a natural slot's channels: the SSE2 split (SlotSplitKernel.h), the choice
// between it and the AVX one, and the grid mix, four frames per register. Every value comes from
// the same IEEE operations in the same order as the plain form (products and sums kept apart,
// never fused), so the result equals it to the bit.
#include "sampler/render/SlotParts.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/render/SlotSplitKernel.h"

#include <algorithm>
#include <emmintrin.h>

namespace halvek::sampler
{
namespace
{
// The mix of one run of frames between two grid points; k is the frame's place after the first
// point (0..31). The same expression per frame as the plain form, four frames per register.
template <bool played, bool withBand, bool fading>
void mixRun (const SlotChannelMix& c, float* out, int i, int end, int k, const SlotGainRow& a,
             const SlotGainRow& b) noexcept
{
    const float d0 = b[0] - a[0], d1 = b[1] - a[1], d2 = b[2] - a[2];
    // The grid step is a power of two: dividing by it is multiplying by its inverse, to the bit.
    static_assert ((SlotGrid::step & (SlotGrid::step - 1)) == 0);
    const float perStep = 1.0f / (float)SlotGrid::step;
    const auto fadeLength = (float)c.fadeLength;
    const auto scalar = [&] (int j, int at)
    {
        const float f = (float)at * perStep;
        const float fade = fading ? (float)(c.fadeFrames - j) / fadeLength : 1.0f;
        if constexpr (played)
        {
            const float v = (a[0] + d0 * f) * c.low[j] + (a[1] + d1 * f) * c.high[j] +
                            (withBand ? (a[2] + d2 * f) * c.band[j] : 0.0f);
            out[j] += fading ? fade * v : v;
        }
        else
            out[j] += fading ? fade * (a[0] + d0 * f) * c.in[j] : (a[0] + d0 * f) * c.in[j];
    };
    const __m128i ramp = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128 a0 = _mm_set1_ps (a[0]), a1 = _mm_set1_ps (a[1]), a2 = _mm_set1_ps (a[2]);
    const __m128 e0 = _mm_set1_ps (d0), e1 = _mm_set1_ps (d1), e2 = _mm_set1_ps (d2);
    const __m128 perStepV = _mm_set1_ps (perStep), fadeV = _mm_set1_ps (fadeLength);
    for (; i + 4 <= end; i += 4, k += 4)
    {
        const __m128 f = _mm_mul_ps (_mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (k), ramp)), perStepV);
        const __m128 g0 = _mm_add_ps (a0, _mm_mul_ps (e0, f));
        __m128 v;
        if constexpr (played)
        {
            v = _mm_add_ps (_mm_mul_ps (g0, _mm_loadu_ps (c.low + i)),
                            _mm_mul_ps (_mm_add_ps (a1, _mm_mul_ps (e1, f)), _mm_loadu_ps (c.high + i)));
            v = _mm_add_ps (
                v, withBand ? _mm_mul_ps (_mm_add_ps (a2, _mm_mul_ps (e2, f)), _mm_loadu_ps (c.band + i))
                            : _mm_setzero_ps());
        }
        if constexpr (fading)
        {
            const __m128 fade =
                _mm_div_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (_mm_set1_epi32 (c.fadeFrames - i), ramp)), fadeV);
            if constexpr (played)
                v = _mm_mul_ps (fade, v);
            else
                v = _mm_mul_ps (_mm_mul_ps (fade, g0), _mm_loadu_ps (c.in + i));
        }
        else if constexpr (!played)
            v = _mm_mul_ps (g0, _mm_loadu_ps (c.in + i));
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), v));
    }
    for (; i < end; ++i, ++k)
        scalar (i, k);
}

template <bool played, bool withBand, bool fading>
void mixRuns (const SlotChannelMix& c, float* out, std::int64_t first, int frames) noexcept
{
    const SlotGrid grid (first, frames);
    int k = (int)(first - grid.gridStart);
    int i = 0;
    for (int p = 0; i < frames; ++p)
    {
        const int end = std::min (frames, i + SlotGrid::step - k);
        mixRun<played, withBand, fading> (c, out, i, end, k, c.gains[p], c.gains[p + 1]);
        i = end;
        k = 0;
    }
}
} // namespace

void splitSlotChannels (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                        int count, int frames, SplitKernel kernel) noexcept
{
    if (count <= 0 || frames <= 0)
        return;
    if (kernel == SplitKernel::widest && cpuFeatures().avx)
        splitSlotChannelsAvx (split, band, channels, count, frames);
    else
        slotsplit::splitChannels<slotsplit::BandPairs> (split, band, channels, count, frames);
}

void mixSlotChannel (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept
{
    if (frames <= 0)
        return;
    const bool fading = channel.fadeFrames >= 0;
    if (channel.low == nullptr)
        fading ? mixRuns<false, false, true> (channel, out, first, frames)
               : mixRuns<false, false, false> (channel, out, first, frames);
    else if (channel.band != nullptr)
        fading ? mixRuns<true, true, true> (channel, out, first, frames)
               : mixRuns<true, true, false> (channel, out, first, frames);
    else
        fading ? mixRuns<true, false, true> (channel, out, first, frames)
               : mixRuns<true, false, false> (channel, out, first, frames);
}
} // namespace halvek::sampler
