// The natural slot split with the band and its grid mix in one pass, for the unit built with
// AVX-512 (SlotPartsFma32.cpp): an octet's low-pass and band come out of the split frame by frame
// with the channels side by side in one register, and are mixed there, before one transpose takes
// each channel's eight mixed frames into its stem. Each frame of each lane takes the fused grid
// mix's operations (SlotMixKernel.h, MixAvx with FMA) in its order, so the stems get its bits.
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
class OctetMix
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
        // Gains that hold through the block run the same lines: b - a is 0 and (b - a) f + a is a.
        for (int p = 0; p + 1 < grid.points; ++p)
        {
            alignas (32) float a[3][width] = {}, d[3][width] = {};
            for (int l = 0; l < count; ++l)
                for (int g = 0; g < 3; ++g)
                {
                    a[g][l] = outs[l].gains[p][(std::size_t)g];
                    d[g][l] = outs[l].gains[p + 1][(std::size_t)g] - a[g][l];
                }
            for (int g = 0; g < 3; ++g)
            {
                from[p][g] = _mm256_load_ps (a[g]);
                rise[p][g] = _mm256_load_ps (d[g]);
            }
        }
    }

    void eight (int i, const __m256 (&x)[width], const __m256 (&low)[width],
                const __m256 (&band)[width]) const noexcept
    {
        __m256 v[width];
#pragma GCC unroll 8
        for (int k = 0; k < width; ++k)
            v[k] = mixed (i + k, x[k], low[k], band[k]);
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
        _mm256_store_ps (v, mixed (i, x, low, band));
        for (int l = 0; l < count; ++l)
            outs[l].out[i] += v[l];
    }

private:
    // Frame i of the block, every lane: the grid mix's expression for its frame.
    __m256 mixed (int i, __m256 x, __m256 low, __m256 band) const noexcept
    {
        const int t = offset + i;
        const int p = t / SlotGrid::step;
        const __m256 f = _mm256_set1_ps ((float)(t % SlotGrid::step) * (1.0f / (float)SlotGrid::step));
        const __m256 g0 = _mm256_fmadd_ps (rise[p][0], f, from[p][0]);
        const __m256 g1 = _mm256_fmadd_ps (rise[p][1], f, from[p][1]);
        const __m256 g2 = _mm256_fmadd_ps (rise[p][2], f, from[p][2]);
        __m256 v =
            _mm256_fmadd_ps (g0, _mm256_sub_ps (low, band), _mm256_mul_ps (g1, _mm256_sub_ps (x, low)));
        v = _mm256_fmadd_ps (g2, band, v);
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
};

// Octets of up to eight channels split and mix in one pass; a last four or fewer split as a quad
// and then mix.
template <bool ZeroEnds>
void splitAndMixOctets (const SplitLowpass& split, const Bandpass& band, const SlotChannelSplit* channels,
                        const SlotChannelOut* outs, int count, std::int64_t first, int frames, int fadeFrames,
                        int fadeLength) noexcept
{
    for (int g = 0; g < count;)
    {
        const int n = std::min (count - g, 2 * lanes);
        if (n > lanes)
            Octet<ZeroEnds> (split, band, channels + g, n)
                .run (frames, OctetMix (outs + g, n, first, frames, fadeFrames, fadeLength));
        else
        {
            Group<BandQuad, true, 1, ZeroEnds> (split, &band, channels + g, n).run (frames);
            for (int l = g; l < g + n; ++l)
            {
                SlotChannelMix mix;
                mix.in = channels[l].in;
                mix.lowpass = channels[l].lowpass;
                mix.band = channels[l].band;
                mix.gains = outs[l].gains;
                mix.fadeFrames = fadeFrames;
                mix.fadeLength = fadeLength;
                slotmix::mixChannel<slotmix::MixAvx> (mix, outs[l].out, first, frames);
            }
        }
        g += n;
    }
}
#endif
} // namespace slotsplit
} // namespace

// The split with the band and the grid mix in one pass with AVX-512 (eight channels at a time),
// the same bits as splitSlotChannelsFma32 and then mixSlotChannelFma; only for processors that
// have AVX-512 and FMA.
void splitAndMixSlotChannelsFma32 (const SplitLowpass& split, const Bandpass& band,
                                   const SlotChannelSplit* channels, const SlotChannelOut* outs, int count,
                                   std::int64_t first, int frames, int fadeFrames, int fadeLength) noexcept;
} // namespace halvek::sampler
