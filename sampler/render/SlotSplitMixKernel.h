// The natural slot split and its grid mix in one pass, for the unit built with AVX-512
// (SlotPartsFma32.cpp): an octet's low-pass (and band) come out of the split frame by frame with
// the channels side by side in one register, and are mixed there, before one transpose takes each
// channel's eight mixed frames into its stem. Each frame of each lane takes the fused grid mix's
// operations (SlotMixKernel.h, MixAvx with FMA) in its order, so the stems get its bits.
#pragma once

#include "sampler/render/SlotMixKernel.h"
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
namespace
{
namespace slotsplit
{
#if defined(__AVX512F__) && defined(__FMA__)
// The sink of an Octet that mixes: every lane's gains from grid point to grid point in registers,
// one lane per channel.
template <bool withBand> class OctetMix
{
public:
    static constexpr int width = 2 * lanes;

    OctetMix (const SlotChannelOut* outs, int count, std::int64_t first, int frames, int fadeFrames,
              int fadeLength) noexcept
        : outs (outs), count (count), fading (fadeFrames >= 0), fadeFrames (fadeFrames),
          fadeLength ((float)fadeLength)
    {
        const SlotGrid grid (first, frames);
        offset = (int)(first - grid.gridStart);
        // Each lane's gains at every grid point, gathered from its rows; a lane without a channel
        // takes the first channel's.
        alignas (64) std::int64_t at[width];
        for (int l = 0; l < width; ++l)
            at[l] = (std::int64_t)outs[l < count ? l : 0].gains;
        const __m512i rows = _mm512_load_si512 (at);
        const __m512i rowBytes = _mm512_set1_epi64 ((std::int64_t)sizeof (SlotGainRow));
        __m512i row = rows;
        __m256 before[3];
        for (int p = 0; p < grid.points; ++p, row = _mm512_add_epi64 (row, rowBytes))
        {
            __m256 g[3];
            for (int k = 0; k < 3; ++k)
                g[k] = _mm512_i64gather_ps (
                    _mm512_add_epi64 (row, _mm512_set1_epi64 (k * (int)sizeof (float))), nullptr, 1);
            if (p > 0)
            {
                // Gains that hold run the same lines: b - a is 0 and (b - a) f + a is a (but for
                // the sign of a zero gain, which no sum into a stem keeps).
                __mmask8 moves = 0;
                for (int k = 0; k < 3; ++k)
                {
                    from[p - 1][k] = before[k];
                    rise[p - 1][k] = _mm256_sub_ps (g[k], before[k]);
                    moves |= _mm256_cmp_ps_mask (g[k], before[k], _CMP_NEQ_UQ);
                }
                flat[p - 1] = moves == 0;
            }
            for (int k = 0; k < 3; ++k)
                before[k] = g[k];
        }
    }

    template <typename Frames>
    inline __attribute__ ((always_inline)) void eight (int i, const Frames& frames) const noexcept
    {
        __m256 v[width];
        // Eight frames within one grid interval whose gains hold take them as they are.
        const int p = (offset + i) / SlotGrid::step;
        if (flat[p] && (offset + i + width - 1) / SlotGrid::step == p)
            frames ([&](int k, __m256 x, __m256 low, __m256 band)
                        __attribute__ ((always_inline)) { v[k] = mixed<true> (i + k, x, low, band); });
        else
            frames ([&](int k, __m256 x, __m256 low, __m256 band)
                        __attribute__ ((always_inline)) { v[k] = mixed<false> (i + k, x, low, band); });
        Octet<true>::transpose (v);
        for (int l = 0; l < count; ++l)
        {
            float* out = outs[l].out + i;
            _mm256_storeu_ps (out, _mm256_add_ps (_mm256_loadu_ps (out), v[l]));
        }
    }

    void one (int i, __m256 x, __m256 low, __m256 band) const noexcept
    {
        alignas (32) float v[width];
        _mm256_store_ps (v, mixed<false> (i, x, low, band));
        for (int l = 0; l < count; ++l)
            outs[l].out[i] += v[l];
    }

private:
    // Frame i of the block, every lane: the grid mix's expression for its frame; `held`, where
    // its interval's gains hold.
    template <bool held>
    inline __attribute__ ((always_inline)) __m256 mixed (int i, __m256 x, __m256 low,
                                                         __m256 band) const noexcept
    {
        const int t = offset + i;
        const int p = t / SlotGrid::step;
        __m256 g0 = from[p][0], g1 = from[p][1], g2 = from[p][2];
        if constexpr (!held)
        {
            const __m256 f = _mm256_set1_ps ((float)(t % SlotGrid::step) * (1.0f / (float)SlotGrid::step));
            g0 = _mm256_fmadd_ps (rise[p][0], f, g0);
            g1 = _mm256_fmadd_ps (rise[p][1], f, g1);
            g2 = _mm256_fmadd_ps (rise[p][2], f, g2);
        }
        const __m256 high = _mm256_mul_ps (g1, _mm256_sub_ps (x, low));
        __m256 v;
        if constexpr (withBand)
            v = _mm256_fmadd_ps (g2, band, _mm256_fmadd_ps (g0, _mm256_sub_ps (low, band), high));
        else
            v = _mm256_add_ps (_mm256_fmadd_ps (g0, low, high), _mm256_setzero_ps());
        if (fading)
            v = _mm256_mul_ps (_mm256_set1_ps ((float)(fadeFrames - i) / fadeLength), v);
        return v;
    }

    const SlotChannelOut* outs;
    int count;
    bool fading;
    int fadeFrames;
    float fadeLength;
    int offset = 0; // the block's first frame after the grid's first point
    __m256 from[SlotGrid::maxPoints - 1][3], rise[SlotGrid::maxPoints - 1][3];
    bool flat[SlotGrid::maxPoints - 1];
};

// Octets of up to eight channels split and mix in one pass; a last four or fewer split as a quad
// and then mix.
template <bool ZeroEnds, bool withBand>
void splitAndMixOctets (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                        const SlotChannelOut* outs, int count, std::int64_t first, int frames, int fadeFrames,
                        int fadeLength) noexcept
{
    for (int g = 0; g < count;)
    {
        const int n = std::min (count - g, 2 * lanes);
        if (n > lanes)
            Octet<ZeroEnds, withBand> (split, band, channels + g, n)
                .run (frames, OctetMix<withBand> (outs + g, n, first, frames, fadeFrames, fadeLength));
        else
        {
            Group<BandQuad, withBand, 1, ZeroEnds> (split, band, channels + g, n).run (frames);
            for (int l = g; l < g + n; ++l)
                slotmix::mixChannel<slotmix::MixAvx> (
                    splitChannelMix (channels[l], outs[l], withBand, fadeFrames, fadeLength), outs[l].out,
                    first, frames);
        }
        g += n;
    }
}
#endif
} // namespace slotsplit
} // namespace

// The split and the grid mix in one pass with AVX-512 (eight channels at a time), the same bits
// as splitSlotChannelsFma32 and then mixSlotChannelFma; only for processors that have AVX-512 and
// FMA.
void splitAndMixSlotChannelsFma32 (const SplitLowpass& split, const Bandpass* band,
                                   const SlotChannelSplit* channels, const SlotChannelOut* outs, int count,
                                   std::int64_t first, int frames, int fadeFrames, int fadeLength) noexcept;
} // namespace halvek::sampler
