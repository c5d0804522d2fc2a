// Split and mix of a natural slot's channels. The filters are recursions, each waiting on its own
// previous frame; run one channel and one section at a time they leave the processor idle most of
// each frame. Here four channels share a register and every section of a frame runs before the
// next frame, so the recursions of different channels and sections overlap. Every value still
// comes from the same IEEE operations in the same order (products and sums kept apart, never
// fused), so the result equals the plain one to the bit.
#include "sampler/render/SlotParts.h"

#include <algorithm>
#include <emmintrin.h>

namespace halvek::sampler
{
namespace
{
constexpr int lanes = 4;
constexpr int splitSections = 2;
constexpr int bandSections = 4;

struct SectionPs
{
    __m128 b0, b1, b2, a1, a2;
};

struct SectionPd
{
    __m128d b0, b1, b2, a1, a2;
};

// y = b0 x + z1; z1 = (b1 x - a1 y) + z2; z2 = b2 x - a2 y (transposed direct form II).
inline __m128 runSection (const SectionPs& k, __m128 x, __m128& z1, __m128& z2) noexcept
{
    const __m128 y = _mm_add_ps (_mm_mul_ps (k.b0, x), z1);
    z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (k.b1, x), _mm_mul_ps (k.a1, y)), z2);
    z2 = _mm_sub_ps (_mm_mul_ps (k.b2, x), _mm_mul_ps (k.a2, y));
    return y;
}

inline __m128d runSection (const SectionPd& k, __m128d x, __m128d& z1, __m128d& z2) noexcept
{
    const __m128d y = _mm_add_pd (_mm_mul_pd (k.b0, x), z1);
    z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (k.b1, x), _mm_mul_pd (k.a1, y)), z2);
    z2 = _mm_sub_pd (_mm_mul_pd (k.b2, x), _mm_mul_pd (k.a2, y));
    return y;
}

// Up to 4Q channels of one slot, four to a register: histories in lanes, and where a lane has no
// channel, a history of its own that is thrown away. Without the band, two quads in one pass give
// the split twice the independent recursions to overlap.
template <bool withBand, int Q> struct Group
{
    static constexpr int width = lanes * Q;

    const SlotChannelSplit* channels;
    int count;
    SectionPs splitK[splitSections];
    SectionPd bandK[bandSections];

    Group (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
           int count) noexcept
        : channels (channels), count (count)
    {
        // The split runs in single precision, its coefficients rounded once.
        for (int s = 0; s < splitSections; ++s)
        {
            const auto& c = split[(std::size_t)s];
            splitK[s] = {_mm_set1_ps ((float)c[0]), _mm_set1_ps ((float)c[1]), _mm_set1_ps ((float)c[2]),
                         _mm_set1_ps ((float)c[3]), _mm_set1_ps ((float)c[4])};
        }
        if constexpr (withBand)
            for (int s = 0; s < bandSections; ++s)
            {
                const auto& c = (*band)[(std::size_t)s];
                bandK[s] = {_mm_set1_pd (c[0]), _mm_set1_pd (c[1]), _mm_set1_pd (c[2]), _mm_set1_pd (c[3]),
                            _mm_set1_pd (c[4])};
            }
    }

    // The histories of the lanes, in registers while the block runs.
    struct State
    {
        __m128 splitZ1[Q][splitSections], splitZ2[Q][splitSections];
        __m128d bandZ1[Q][bandSections][2], bandZ2[Q][bandSections][2];
    };

    void load (State& state) const noexcept
    {
        alignas (16) float z[splitSections * 2][width] = {};
        alignas (16) double w[bandSections * 2][width] = {};
        for (int l = 0; l < count; ++l)
        {
            for (int k = 0; k < splitSections * 2; ++k)
                z[k][l] = (*channels[l].splitState)[(std::size_t)k];
            if constexpr (withBand)
                for (int k = 0; k < bandSections * 2; ++k)
                    w[k][l] = (*channels[l].bandState)[(std::size_t)k];
        }
        for (int q = 0; q < Q; ++q)
        {
            for (int s = 0; s < splitSections; ++s)
            {
                state.splitZ1[q][s] = _mm_load_ps (z[2 * s] + lanes * q);
                state.splitZ2[q][s] = _mm_load_ps (z[2 * s + 1] + lanes * q);
            }
            if constexpr (withBand)
                for (int s = 0; s < bandSections; ++s)
                    for (int h = 0; h < 2; ++h)
                    {
                        state.bandZ1[q][s][h] = _mm_load_pd (w[2 * s] + lanes * q + 2 * h);
                        state.bandZ2[q][s][h] = _mm_load_pd (w[2 * s + 1] + lanes * q + 2 * h);
                    }
        }
    }

    // Writes the histories back, z1 flushed of denormals as the plain filter does at a block's end.
    void store (const State& state) const noexcept
    {
        alignas (16) float z[splitSections * 2][width];
        alignas (16) double w[bandSections * 2][width];
        const __m128 tinyPs = _mm_set1_ps (1e-20f);
        const __m128d tinyPd = _mm_set1_pd (1e-20);
        for (int q = 0; q < Q; ++q)
        {
            for (int s = 0; s < splitSections; ++s)
            {
                _mm_store_ps (z[2 * s] + lanes * q,
                              _mm_sub_ps (_mm_add_ps (state.splitZ1[q][s], tinyPs), tinyPs));
                _mm_store_ps (z[2 * s + 1] + lanes * q, state.splitZ2[q][s]);
            }
            if constexpr (withBand)
                for (int s = 0; s < bandSections; ++s)
                    for (int h = 0; h < 2; ++h)
                    {
                        _mm_store_pd (w[2 * s] + lanes * q + 2 * h,
                                      _mm_sub_pd (_mm_add_pd (state.bandZ1[q][s][h], tinyPd), tinyPd));
                        _mm_store_pd (w[2 * s + 1] + lanes * q + 2 * h, state.bandZ2[q][s][h]);
                    }
        }
        for (int l = 0; l < count; ++l)
        {
            for (int k = 0; k < splitSections * 2; ++k)
                (*channels[l].splitState)[(std::size_t)k] = z[k][l];
            if constexpr (withBand)
                for (int k = 0; k < bandSections * 2; ++k)
                    (*channels[l].bandState)[(std::size_t)k] = w[k][l];
        }
    }

    // One frame of quad q: x in, low, high and band parts out.
    inline __attribute__ ((always_inline)) void frame (State& state, int q, __m128 x, __m128& low,
                                                       __m128& high, __m128& band) const noexcept
    {
        __m128 v = x;
#pragma GCC unroll 2
        for (int s = 0; s < splitSections; ++s)
            v = runSection (splitK[s], v, state.splitZ1[q][s], state.splitZ2[q][s]);
        high = _mm_sub_ps (x, v);
        if constexpr (withBand)
        {
            // Lanes 0-1 and 2-3 in double; each section's output is rounded to single, as the
            // block buffer between two sections holds it.
            __m128 y = v;
#pragma GCC unroll 4
            for (int s = 0; s < bandSections; ++s)
            {
                __m128d a = _mm_cvtps_pd (y);
                __m128d b = _mm_cvtps_pd (_mm_movehl_ps (y, y));
                a = runSection (bandK[s], a, state.bandZ1[q][s][0], state.bandZ2[q][s][0]);
                b = runSection (bandK[s], b, state.bandZ1[q][s][1], state.bandZ2[q][s][1]);
                y = _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b));
            }
            band = y;
            low = _mm_sub_ps (v, y);
        }
        else
        {
            band = _mm_setzero_ps();
            low = v;
        }
    }

    void run (int frames) const noexcept
    {
        State state;
        load (state);
        const float* in[width];
        for (int l = 0; l < width; ++l)
            in[l] = channels[l < count ? l : 0].in; // an empty lane repeats the first channel
        int i = 0;
        for (; i + lanes <= frames; i += lanes)
        {
            __m128 x[Q][lanes], low[Q][lanes], high[Q][lanes], band[Q][lanes];
#pragma GCC unroll 2
            for (int q = 0; q < Q; ++q)
            {
#pragma GCC unroll 4
                for (int l = 0; l < lanes; ++l)
                    x[q][l] = _mm_loadu_ps (in[lanes * q + l] + i);
                _MM_TRANSPOSE4_PS (x[q][0], x[q][1], x[q][2], x[q][3]); // x[q][k]: frame i + k of every lane
            }
            // Frame by frame, the quads side by side.
#pragma GCC unroll 4
            for (int k = 0; k < lanes; ++k)
#pragma GCC unroll 2
                for (int q = 0; q < Q; ++q)
                    frame (state, q, x[q][k], low[q][k], high[q][k], band[q][k]);
#pragma GCC unroll 2
            for (int q = 0; q < Q; ++q)
            {
                _MM_TRANSPOSE4_PS (low[q][0], low[q][1], low[q][2], low[q][3]); // low[q][l]: frames of lane l
                _MM_TRANSPOSE4_PS (high[q][0], high[q][1], high[q][2], high[q][3]);
                if constexpr (withBand)
                    _MM_TRANSPOSE4_PS (band[q][0], band[q][1], band[q][2], band[q][3]);
                for (int l = 0; l < std::min (lanes, count - lanes * q); ++l)
                {
                    const auto& c = channels[lanes * q + l];
                    _mm_storeu_ps (c.low + i, low[q][l]);
                    _mm_storeu_ps (c.high + i, high[q][l]);
                    if constexpr (withBand)
                        _mm_storeu_ps (c.band + i, band[q][l]);
                }
            }
        }
        for (; i < frames; ++i)
            for (int q = 0; q < Q; ++q)
            {
                alignas (16) float low[lanes], high[lanes], band[lanes];
                __m128 l0, h0, b0;
                const float* const* at = in + lanes * q;
                frame (state, q, _mm_setr_ps (at[0][i], at[1][i], at[2][i], at[3][i]), l0, h0, b0);
                _mm_store_ps (low, l0);
                _mm_store_ps (high, h0);
                _mm_store_ps (band, b0);
                for (int l = 0; l < std::min (lanes, count - lanes * q); ++l)
                {
                    const auto& c = channels[lanes * q + l];
                    c.low[i] = low[l];
                    c.high[i] = high[l];
                    if constexpr (withBand)
                        c.band[i] = band[l];
                }
            }
        store (state);
    }
};

template <bool withBand>
void splitGroups (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                  int count, int frames) noexcept
{
    for (int g = 0; g < count;)
    {
        const int left = count - g;
        // With the band a quad alone keeps the processor busy; two would only spill their histories.
        if (!withBand && left > lanes)
        {
            const int n = std::min (2 * lanes, left);
            Group<withBand, 2> (split, band, channels + g, n).run (frames);
            g += n;
        }
        else
        {
            const int n = std::min (lanes, left);
            Group<withBand, 1> (split, band, channels + g, n).run (frames);
            g += n;
        }
    }
}

// The mix of one run of frames between two grid points; k is the frame's place after the first
// point (0..31). The same expression per frame as the plain form, four frames per register.
template <bool played, bool withBand, bool fading>
void mixRun (const SlotChannelMix& c, float* out, int i, int end, int k, const SlotGainRow& a,
             const SlotGainRow& b) noexcept
{
    const float d0 = b[0] - a[0], d1 = b[1] - a[1], d2 = b[2] - a[2];
    const auto gridStep = (float)SlotGrid::step;
    const auto fadeLength = (float)c.fadeLength;
    const auto scalar = [&] (int j, int at)
    {
        const float f = (float)at / gridStep;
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
    const __m128 stepV = _mm_set1_ps (gridStep), fadeV = _mm_set1_ps (fadeLength);
    for (; i + 4 <= end; i += 4, k += 4)
    {
        const __m128 f = _mm_div_ps (_mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (k), ramp)), stepV);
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
                        int count, int frames) noexcept
{
    if (count <= 0 || frames <= 0)
        return;
    if (band != nullptr)
        splitGroups<true> (split, band, channels, count, frames);
    else
        splitGroups<false> (split, nullptr, channels, count, frames);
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
