// The grid mix behind mixSlotChannel, written once over a register type `V` of V::width frames and
// compiled once per instruction set (SlotParts.cpp for SSE2, SlotPartsAvx.cpp for AVX).
// Everything here has internal linkage so that each of those units keeps its own copies: a copy
// built for AVX must never be picked by the linker for the SSE2 path.
//
// Every slot of a register sees the plain form's expression for its frame, products and sums kept
// apart in its order, so any width gives the same bits. A frame's place after its grid point and
// its steal-fade count are small whole numbers, exact in single precision however they are summed.
#pragma once

#include "sampler/render/SlotParts.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
namespace slotmix
{
// The mix of one run of frames between two grid points; k is the frame's place after the first
// point (0..31).
template <typename V, bool played, bool withBand, bool fading>
void mixRun (const SlotChannelMix& c, float* out, int i, int end, int k, const SlotGainRow& a,
             const SlotGainRow& b) noexcept
{
    using R = typename V::Register;
    constexpr int width = V::width;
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
    const R ramp = V::ramp();
    const R a0 = V::set1 (a[0]), a1 = V::set1 (a[1]), a2 = V::set1 (a[2]);
    const R e0 = V::set1 (d0), e1 = V::set1 (d1), e2 = V::set1 (d2);
    const R perStepV = V::set1 (perStep), fadeV = V::set1 (fadeLength);
    for (; i + width <= end; i += width, k += width)
    {
        const R f = V::mul (V::add (V::set1 ((float)k), ramp), perStepV);
        const R g0 = V::add (a0, V::mul (e0, f));
        R v{};
        if constexpr (played)
        {
            v = V::add (V::mul (g0, V::load (c.low + i)),
                        V::mul (V::add (a1, V::mul (e1, f)), V::load (c.high + i)));
            if constexpr (withBand)
                v = V::add (v, V::mul (V::add (a2, V::mul (e2, f)), V::load (c.band + i)));
            else
                v = V::add (v, V::set1 (0.0f));
        }
        if constexpr (fading)
        {
            const R fade = V::div (V::sub (V::set1 ((float)(c.fadeFrames - i)), ramp), fadeV);
            if constexpr (played)
                v = V::mul (fade, v);
            else
                v = V::mul (V::mul (fade, g0), V::load (c.in + i));
        }
        else if constexpr (!played)
            v = V::mul (g0, V::load (c.in + i));
        V::store (out + i, V::add (V::load (out + i), v));
    }
    for (; i < end; ++i, ++k)
        scalar (i, k);
}

template <typename V, bool played, bool withBand, bool fading>
void mixRuns (const SlotChannelMix& c, float* out, std::int64_t first, int frames) noexcept
{
    const SlotGrid grid (first, frames);
    int k = (int)(first - grid.gridStart);
    int i = 0;
    for (int p = 0; i < frames; ++p)
    {
        const int end = std::min (frames, i + SlotGrid::step - k);
        mixRun<V, played, withBand, fading> (c, out, i, end, k, c.gains[p], c.gains[p + 1]);
        i = end;
        k = 0;
    }
}

template <typename V>
void mixChannel (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept
{
    const bool fading = channel.fadeFrames >= 0;
    if (channel.low == nullptr)
        fading ? mixRuns<V, false, false, true> (channel, out, first, frames)
               : mixRuns<V, false, false, false> (channel, out, first, frames);
    else if (channel.band != nullptr)
        fading ? mixRuns<V, true, true, true> (channel, out, first, frames)
               : mixRuns<V, true, true, false> (channel, out, first, frames);
    else
        fading ? mixRuns<V, true, false, true> (channel, out, first, frames)
               : mixRuns<V, true, false, false> (channel, out, first, frames);
}
} // namespace slotmix
} // namespace

// The mix with eight frames per AVX register; only for processors that have AVX.
void mixSlotChannelAvx (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept;
} // namespace halvek::sampler
