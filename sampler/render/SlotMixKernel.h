// The grid mix behind mixSlotChannel, written once over a register type `V` of V::width frames and
// compiled once per instruction set (SlotParts.cpp for SSE2, SlotPartsAvx.cpp for AVX,
// SlotPartsFma.cpp for AVX with fused multiply-add). Everything here has internal linkage so that
// each of those units keeps its own copies: a copy built for AVX must never be picked by the
// linker for the SSE2 path.
//
// Every slot of a register sees the plain form's expression for its frame in its order; where
// V::mulAdd keeps the product and the sum apart (all but the FMA unit) any width gives the plain
// form's bits. A frame's place after its grid point and its steal-fade count are small whole
// numbers, exact in single precision however they are summed.
#pragma once

#include "sampler/render/SlotParts.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace halvek::sampler
{
namespace
{
namespace slotmix
{
#if defined(__AVX__)
// Eight frames per AVX register, for the units built with AVX.
struct MixAvx
{
    using Register = __m256;
    static constexpr int width = 8;
    static Register set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static Register ramp() noexcept
    {
        return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    }
    static Register load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, Register x) noexcept { _mm256_storeu_ps (p, x); }
    static Register add (Register a, Register b) noexcept { return _mm256_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm256_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm256_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm256_div_ps (a, b); }
#if defined(__FMA__)
    static constexpr bool fused = true;
    static Register mulAdd (Register a, Register b, Register c) noexcept
    {
        return _mm256_fmadd_ps (a, b, c);
    }
#else
    static constexpr bool fused = false;
    static Register mulAdd (Register a, Register b, Register c) noexcept
    {
        return add (mul (a, b), c);
    }
#endif
};
#endif

// The mix of one run of frames between two grid points; k is the frame's place after the first
// point (0..31). Where the gains hold (`constant`: a equals b) the run may cross grid points: each
// gain's line a + (b - a) f is then a itself, to the bit, and is not worked out.
template <typename V, bool played, bool withBand, bool fading, bool constant = false>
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
    // The frames past the last whole register take the registers' expression, fused where they are,
    // so that a frame's bits do not hang on where a block's chunks end.
    const auto mulAdd = [] (float x, float y, float z) noexcept
    {
        if constexpr (V::fused)
            return std::fma (x, y, z);
        else
            return x * y + z;
    };
    const auto scalar = [&] (int j, int at)
    {
        const float f = (float)at * perStep;
        const float fade = fading ? (float)(c.fadeFrames - j) / fadeLength : 1.0f;
        const float g0 = constant ? a[0] : mulAdd (d0, f, a[0]);
        if constexpr (played)
        {
            const float g1 = constant ? a[1] : mulAdd (d1, f, a[1]);
            const float g2 = constant ? a[2] : mulAdd (d2, f, a[2]);
            const float low = withBand ? c.lowpass[j] - c.band[j] : c.lowpass[j];
            float v = mulAdd (g0, low, g1 * (c.in[j] - c.lowpass[j]));
            v = withBand ? mulAdd (g2, c.band[j], v) : v + 0.0f;
            out[j] += fading ? fade * v : v;
        }
        else
            out[j] += fading ? fade * g0 * c.in[j] : g0 * c.in[j];
    };
    const R ramp = V::ramp();
    const R a0 = V::set1 (a[0]), a1 = V::set1 (a[1]), a2 = V::set1 (a[2]);
    const R e0 = V::set1 (d0), e1 = V::set1 (d1), e2 = V::set1 (d2);
    const R perStepV = V::set1 (perStep), fadeV = V::set1 (fadeLength);
    for (; i + width <= end; i += width, k += width)
    {
        R g0 = a0, g1 = a1, g2 = a2;
        if constexpr (!constant)
        {
            const R f = V::mul (V::add (V::set1 ((float)k), ramp), perStepV);
            g0 = V::mulAdd (e0, f, a0);
            g1 = V::mulAdd (e1, f, a1);
            g2 = V::mulAdd (e2, f, a2);
        }
        R v{};
        if constexpr (played)
        {
            // The parts from the split's output, with the subtractions the split would have made.
            const R lowpass = V::load (c.lowpass + i);
            const R high = V::sub (V::load (c.in + i), lowpass);
            if constexpr (withBand)
            {
                const R band = V::load (c.band + i);
                v = V::mulAdd (g0, V::sub (lowpass, band), V::mul (g1, high));
                v = V::mulAdd (g2, band, v);
            }
            else
                v = V::add (V::mulAdd (g0, lowpass, V::mul (g1, high)), V::set1 (0.0f));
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
    // Gains that hold at every grid point of the block mix in one run.
    bool holds = true;
    for (int p = 1; p < grid.points && holds; ++p)
        holds = c.gains[p] == c.gains[0];
    if (holds)
    {
        mixRun<V, played, withBand, fading, true> (c, out, 0, frames, k, c.gains[0], c.gains[0]);
        return;
    }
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
    if (channel.lowpass == nullptr)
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

// The same with fused multiply-add; only for processors that have AVX and FMA.
void mixSlotChannelFma (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept;
} // namespace halvek::sampler
