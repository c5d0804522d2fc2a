// The split of a natural slot's channels behind splitSlotChannels, written once over the way the
// band sections hold their double-precision lanes and compiled once per instruction set
// (SlotParts.cpp for SSE2, SlotPartsAvx.cpp for AVX, SlotPartsFma.cpp for AVX with fused
// multiply-add). Everything here has internal linkage so that each of those units keeps its own
// copies: a copy built for AVX must never be picked by the linker for the SSE2 path.
//
// The filters are recursions, each waiting on its own previous frame; run one channel and one
// section at a time they leave the processor idle most of each frame. Here four channels share a
// register and every section of a frame runs before the next frame, so the recursions of
// different channels and sections overlap. Without FMA every value still comes from the same IEEE
// operations in the same order (products and sums kept apart), so the result equals the plain one
// to the bit. Built with FMA, each section's feedback product is fused with the sum it feeds and
// the input's products are taken off the recursion's chain (b1 x + z2 before y is known): one
// rounding less per step, and half the latency from one frame to the next; the band sections keep
// their values in double from one section to the next instead of rounding each to single.
#pragma once

#include "sampler/render/SlotParts.h"

#include <algorithm>
#include <immintrin.h>

namespace halvek::sampler
{
namespace
{
namespace slotsplit
{
constexpr int lanes = 4;
constexpr int splitSections = 2;
constexpr int bandSections = 4;

struct SectionPs
{
    __m128 b0, b1, b2, a1, a2;
};

// y = b0 x + z1; z1 = (b1 x - a1 y) + z2; z2 = b2 x - a2 y (transposed direct form II).
inline __m128 runSection (const SectionPs& k, __m128 x, __m128& z1, __m128& z2) noexcept
{
#if defined(__FMA__)
    const __m128 y = _mm_fmadd_ps (k.b0, x, z1);
    z1 = _mm_fnmadd_ps (k.a1, y, _mm_fmadd_ps (k.b1, x, z2));
    z2 = _mm_fnmadd_ps (k.a2, y, _mm_mul_ps (k.b2, x));
#else
    const __m128 y = _mm_add_ps (_mm_mul_ps (k.b0, x), z1);
    z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (k.b1, x), _mm_mul_ps (k.a1, y)), z2);
    z2 = _mm_sub_ps (_mm_mul_ps (k.b2, x), _mm_mul_ps (k.a2, y));
#endif
    return y;
}

// The band sections of four lanes in double precision as two SSE2 registers of two lanes each.
struct BandPairs
{
    struct Section
    {
        __m128d b0, b1, b2, a1, a2;
    };
    struct History
    {
        __m128d half[2];
    };

    static Section coefficients (const Biquad& c) noexcept
    {
        return {_mm_set1_pd (c[0]), _mm_set1_pd (c[1]), _mm_set1_pd (c[2]), _mm_set1_pd (c[3]),
                _mm_set1_pd (c[4])};
    }
    static History load (const double* from) noexcept
    {
        return {{_mm_load_pd (from), _mm_load_pd (from + 2)}};
    }
    static void store (double* to, const History& h) noexcept
    {
        _mm_store_pd (to, h.half[0]);
        _mm_store_pd (to + 2, h.half[1]);
    }
    static History flushed (const History& h) noexcept
    {
        const __m128d tiny = _mm_set1_pd (1e-20);
        return {{_mm_sub_pd (_mm_add_pd (h.half[0], tiny), tiny),
                 _mm_sub_pd (_mm_add_pd (h.half[1], tiny), tiny)}};
    }
    static __m128d step (const Section& k, __m128d x, __m128d& z1, __m128d& z2) noexcept
    {
#if defined(__FMA__)
        const __m128d y = _mm_fmadd_pd (k.b0, x, z1);
        z1 = _mm_fnmadd_pd (k.a1, y, _mm_fmadd_pd (k.b1, x, z2));
        z2 = _mm_fnmadd_pd (k.a2, y, _mm_mul_pd (k.b2, x));
#else
        const __m128d y = _mm_add_pd (_mm_mul_pd (k.b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (k.b1, x), _mm_mul_pd (k.a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (k.b2, x), _mm_mul_pd (k.a2, y));
#endif
        return y;
    }
    // The same for a section k (1 - z^-2) with k = 1 where `unit` (ZeroEnds below).
    template <bool unit>
    static __m128d stepZeroEnds (const Section& k, __m128d x, __m128d& z1, __m128d& z2) noexcept
    {
        const __m128d y = _mm_add_pd (unit ? x : _mm_mul_pd (k.b0, x), z1);
        z1 = _mm_sub_pd (z2, _mm_mul_pd (k.a1, y));
        z2 = _mm_sub_pd (_mm_mul_pd (k.b2, x), _mm_mul_pd (k.a2, y));
        return y;
    }
    // One section over the four lanes of y; its output rounded to single, as the block buffer
    // between two sections holds it.
    template <bool zeroEnds, bool unit>
    static __m128 run (const Section& k, __m128 y, History& z1, History& z2) noexcept
    {
        const auto one = [&] (__m128d x, __m128d& a, __m128d& b)
        {
            if constexpr (zeroEnds)
                return stepZeroEnds<unit> (k, x, a, b);
            else
                return step (k, x, a, b);
        };
        const __m128d a = one (_mm_cvtps_pd (y), z1.half[0], z2.half[0]);
        const __m128d b = one (_mm_cvtps_pd (_mm_movehl_ps (y, y)), z1.half[1], z2.half[1]);
        return _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b));
    }
    // Every section in turn, each output rounded to single.
    template <bool zeroEnds>
    static __m128 runAll (const Section* k, __m128 y, History* z1, History* z2) noexcept
    {
        y = run<zeroEnds, false> (k[0], y, z1[0], z2[0]);
#pragma GCC unroll 3
        for (int s = 1; s < bandSections; ++s)
            y = run<zeroEnds, true> (k[s], y, z1[s], z2[s]);
        return y;
    }
};

#if defined(__AVX__)
// The band sections of four lanes in double precision in one AVX register.
struct BandQuad
{
    struct Section
    {
        __m256d b0, b1, b2, a1, a2;
    };
    struct History
    {
        __m256d all;
    };

    static Section coefficients (const Biquad& c) noexcept
    {
        return {_mm256_set1_pd (c[0]), _mm256_set1_pd (c[1]), _mm256_set1_pd (c[2]), _mm256_set1_pd (c[3]),
                _mm256_set1_pd (c[4])};
    }
    static History load (const double* from) noexcept { return {_mm256_load_pd (from)}; }
    static void store (double* to, const History& h) noexcept { _mm256_store_pd (to, h.all); }
    static History flushed (const History& h) noexcept
    {
        const __m256d tiny = _mm256_set1_pd (1e-20);
        return {_mm256_sub_pd (_mm256_add_pd (h.all, tiny), tiny)};
    }
    static __m256d step (const Section& k, __m256d x, History& z1, History& z2) noexcept
    {
#if defined(__FMA__)
        const __m256d out = _mm256_fmadd_pd (k.b0, x, z1.all);
        z1.all = _mm256_fnmadd_pd (k.a1, out, _mm256_fmadd_pd (k.b1, x, z2.all));
        z2.all = _mm256_fnmadd_pd (k.a2, out, _mm256_mul_pd (k.b2, x));
#else
        const __m256d out = _mm256_add_pd (_mm256_mul_pd (k.b0, x), z1.all);
        z1.all = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (k.b1, x), _mm256_mul_pd (k.a1, out)), z2.all);
        z2.all = _mm256_sub_pd (_mm256_mul_pd (k.b2, x), _mm256_mul_pd (k.a2, out));
#endif
        return out;
    }
    // The same for a section k (1 - z^-2) with k = 1 where `unit` (ZeroEnds below).
    template <bool unit>
    static __m256d stepZeroEnds (const Section& k, __m256d x, History& z1, History& z2) noexcept
    {
#if defined(__FMA__)
        const __m256d out = unit ? _mm256_add_pd (x, z1.all) : _mm256_fmadd_pd (k.b0, x, z1.all);
        z1.all = _mm256_fnmadd_pd (k.a1, out, z2.all);
        z2.all =
            unit ? _mm256_fnmsub_pd (k.a2, out, x) : _mm256_fnmadd_pd (k.a2, out, _mm256_mul_pd (k.b2, x));
#else
        const __m256d out = _mm256_add_pd (unit ? x : _mm256_mul_pd (k.b0, x), z1.all);
        z1.all = _mm256_sub_pd (z2.all, _mm256_mul_pd (k.a1, out));
        z2.all = _mm256_sub_pd (_mm256_mul_pd (k.b2, x), _mm256_mul_pd (k.a2, out));
#endif
        return out;
    }
    template <bool zeroEnds, bool unit>
    static __m256d one (const Section& k, __m256d x, History& z1, History& z2) noexcept
    {
        if constexpr (zeroEnds)
            return stepZeroEnds<unit> (k, x, z1, z2);
        else
            return step (k, x, z1, z2);
    }
    // Every section in turn. The unfused form rounds each output to single, as the plain form's
    // block buffer between two sections holds it; the fused one keeps them in double from the
    // first section's input to the last one's output.
    template <bool zeroEnds>
    static __m128 runAll (const Section* k, __m128 y, History* z1, History* z2) noexcept
    {
        const auto rounded = [] (__m256d x)
        {
#if defined(__FMA__)
            return x;
#else
            return _mm256_cvtps_pd (_mm256_cvtpd_ps (x));
#endif
        };
        __m256d x = rounded (one<zeroEnds, false> (k[0], _mm256_cvtps_pd (y), z1[0], z2[0]));
        x = rounded (one<zeroEnds, true> (k[1], x, z1[1], z2[1]));
        x = rounded (one<zeroEnds, true> (k[2], x, z1[2], z2[2]));
        return _mm256_cvtpd_ps (one<zeroEnds, true> (k[3], x, z1[3], z2[3]));
    }
};
#endif

// A band-pass designed from a low-pass prototype has its zeros at 0 and half the rate: every
// section is k (1 - z^-2) over its poles, and the design gives all of its gain to the first, so
// the others have k = 1. Run that way a section leaves out the products by 0 and by 1 and the sums
// with 0: the same values with fewer operations (about a third fewer for the four sections).
inline bool zeroEnds (const Bandpass& band) noexcept
{
    for (std::size_t s = 0; s < band.size(); ++s)
        if (band[s][1] != 0.0 || band[s][2] != -band[s][0] || (s > 0 && band[s][0] != 1.0))
            return false;
    return true;
}

// The histories of `count` channels as rows of `width` lanes (z: the split's z1, z2 per section;
// w: the band's), lanes without a channel zero; and back.
template <int width, bool withBand>
void gatherHistories (const SlotChannelSplit* channels, int count, float (&z)[splitSections * 2][width],
                      double (&w)[bandSections * 2][width]) noexcept
{
    for (auto& row : z)
        std::fill (row, row + width, 0.0f);
    for (auto& row : w)
        std::fill (row, row + width, 0.0);
    for (int l = 0; l < count; ++l)
    {
        for (int k = 0; k < splitSections * 2; ++k)
            z[k][l] = (*channels[l].splitState)[(std::size_t)k];
        if constexpr (withBand)
            for (int k = 0; k < bandSections * 2; ++k)
                w[k][l] = (*channels[l].bandState)[(std::size_t)k];
    }
}

template <int width, bool withBand>
void scatterHistories (const SlotChannelSplit* channels, int count,
                       const float (&z)[splitSections * 2][width],
                       const double (&w)[bandSections * 2][width]) noexcept
{
    for (int l = 0; l < count; ++l)
    {
        for (int k = 0; k < splitSections * 2; ++k)
            (*channels[l].splitState)[(std::size_t)k] = z[k][l];
        if constexpr (withBand)
            for (int k = 0; k < bandSections * 2; ++k)
                (*channels[l].bandState)[(std::size_t)k] = w[k][l];
    }
}

// The lanes' inputs: an empty lane repeats the first channel.
template <int width>
void inputsOf (const SlotChannelSplit* channels, int count, const float* (&in)[width]) noexcept
{
    for (int l = 0; l < width; ++l)
        in[l] = channels[l < count ? l : 0].in;
}

// Up to 4Q channels of one slot, four to a register: histories in lanes, and where a lane has no
// channel, a history of its own that is thrown away. Without the band, two quads in one pass give
// the split twice the independent recursions to overlap. `Band` holds the band sections' lanes;
// `ZeroEnds`, that the band's sections are shaped as zeroEnds says.
template <typename Band, bool withBand, int Q, bool ZeroEnds = false> struct Group
{
    static constexpr int width = lanes * Q;

    const SlotChannelSplit* channels;
    int count;
    SectionPs splitK[splitSections];
    typename Band::Section bandK[bandSections];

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
                bandK[s] = Band::coefficients ((*band)[(std::size_t)s]);
    }

    // The histories of the lanes, in registers while the block runs.
    struct State
    {
        __m128 splitZ1[Q][splitSections], splitZ2[Q][splitSections];
        typename Band::History bandZ1[Q][bandSections], bandZ2[Q][bandSections];
    };

    void load (State& state) const noexcept
    {
        alignas (32) float z[splitSections * 2][width];
        alignas (32) double w[bandSections * 2][width];
        gatherHistories<width, withBand> (channels, count, z, w);
        for (int q = 0; q < Q; ++q)
        {
            for (int s = 0; s < splitSections; ++s)
            {
                state.splitZ1[q][s] = _mm_load_ps (z[2 * s] + lanes * q);
                state.splitZ2[q][s] = _mm_load_ps (z[2 * s + 1] + lanes * q);
            }
            if constexpr (withBand)
                for (int s = 0; s < bandSections; ++s)
                {
                    state.bandZ1[q][s] = Band::load (w[2 * s] + lanes * q);
                    state.bandZ2[q][s] = Band::load (w[2 * s + 1] + lanes * q);
                }
        }
    }

    // Writes the histories back, z1 flushed of denormals as the plain filter does at a block's end.
    void store (const State& state) const noexcept
    {
        alignas (32) float z[splitSections * 2][width];
        alignas (32) double w[bandSections * 2][width];
        const __m128 tinyPs = _mm_set1_ps (1e-20f);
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
                {
                    Band::store (w[2 * s] + lanes * q, Band::flushed (state.bandZ1[q][s]));
                    Band::store (w[2 * s + 1] + lanes * q, state.bandZ2[q][s]);
                }
        }
        scatterHistories<width, withBand> (channels, count, z, w);
    }

    // One frame of quad q: x in, the low-pass and band out.
    inline __attribute__ ((always_inline)) void frame (State& state, int q, __m128 x, __m128& low,
                                                       __m128& band) const noexcept
    {
        __m128 v = x;
#pragma GCC unroll 2
        for (int s = 0; s < splitSections; ++s)
            v = runSection (splitK[s], v, state.splitZ1[q][s], state.splitZ2[q][s]);
        low = v;
        if constexpr (withBand)
            band = Band::template runAll<ZeroEnds> (bandK, v, state.bandZ1[q], state.bandZ2[q]);
        else
            band = _mm_setzero_ps();
    }

    void run (int frames) const noexcept
    {
        State state;
        load (state);
        const float* in[width];
        inputsOf (channels, count, in);
        int i = 0;
        for (; i + lanes <= frames; i += lanes)
        {
            __m128 x[Q][lanes], low[Q][lanes], band[Q][lanes];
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
                    frame (state, q, x[q][k], low[q][k], band[q][k]);
#pragma GCC unroll 2
            for (int q = 0; q < Q; ++q)
            {
                _MM_TRANSPOSE4_PS (low[q][0], low[q][1], low[q][2], low[q][3]); // low[q][l]: frames of lane l
                if constexpr (withBand)
                    _MM_TRANSPOSE4_PS (band[q][0], band[q][1], band[q][2], band[q][3]);
                for (int l = 0; l < std::min (lanes, count - lanes * q); ++l)
                {
                    const auto& c = channels[lanes * q + l];
                    _mm_storeu_ps (c.lowpass + i, low[q][l]);
                    if constexpr (withBand)
                        _mm_storeu_ps (c.band + i, band[q][l]);
                }
            }
        }
        for (; i < frames; ++i)
            for (int q = 0; q < Q; ++q)
            {
                alignas (16) float low[lanes], band[lanes];
                __m128 l0, b0;
                const float* const* at = in + lanes * q;
                frame (state, q, _mm_setr_ps (at[0][i], at[1][i], at[2][i], at[3][i]), l0, b0);
                _mm_store_ps (low, l0);
                _mm_store_ps (band, b0);
                for (int l = 0; l < std::min (lanes, count - lanes * q); ++l)
                {
                    const auto& c = channels[lanes * q + l];
                    c.lowpass[i] = low[l];
                    if constexpr (withBand)
                        c.band[i] = band[l];
                }
            }
        store (state);
    }
};

template <typename Band, bool withBand, bool ZeroEnds = false>
void splitGroups (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                  int count, int frames) noexcept
{
    for (int g = 0; g < count;)
    {
        const int left = count - g;
        // With the band a quad alone keeps the processor busy; two would only spill their histories
        // (with sixteen registers) or run no faster (with thirty-two).
        if (!withBand && left > lanes)
        {
            const int n = std::min (2 * lanes, left);
            Group<Band, withBand, 2, ZeroEnds> (split, band, channels + g, n).run (frames);
            g += n;
        }
        else
        {
            const int n = std::min (lanes, left);
            Group<Band, withBand, 1, ZeroEnds> (split, band, channels + g, n).run (frames);
            g += n;
        }
    }
}

template <typename Band>
void splitChannels (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                    int count, int frames) noexcept
{
    if (band != nullptr && zeroEnds (*band))
        splitGroups<Band, true, true> (split, band, channels, count, frames);
    else if (band != nullptr)
        splitGroups<Band, true> (split, band, channels, count, frames);
    else
        splitGroups<Band, false> (split, nullptr, channels, count, frames);
}

#if defined(__AVX512F__) && defined(__FMA__)
// Eight channels side by side: the split sections of all eight in one 256-bit register, their band
// sections in one 512-bit register. Each lane sees the fused operations of Group<BandQuad> (built
// with FMA) in the same order, so the results are that kernel's to the bit; a processor with a
// full-width 512-bit unit runs the band sections of eight channels in the time of four.
struct SectionPs8
{
    __m256 b0, b1, b2, a1, a2;
};

inline __m256 runSection (const SectionPs8& k, __m256 x, __m256& z1, __m256& z2) noexcept
{
    const __m256 y = _mm256_fmadd_ps (k.b0, x, z1);
    z1 = _mm256_fnmadd_ps (k.a1, y, _mm256_fmadd_ps (k.b1, x, z2));
    z2 = _mm256_fnmadd_ps (k.a2, y, _mm256_mul_ps (k.b2, x));
    return y;
}

struct BandOct
{
    struct Section
    {
        __m512d b0, b1, b2, a1, a2;
    };

    static Section coefficients (const Biquad& c) noexcept
    {
        return {_mm512_set1_pd (c[0]), _mm512_set1_pd (c[1]), _mm512_set1_pd (c[2]), _mm512_set1_pd (c[3]),
                _mm512_set1_pd (c[4])};
    }
    template <bool zeroEnds, bool unit>
    static __m512d one (const Section& k, __m512d x, __m512d& z1, __m512d& z2) noexcept
    {
        if constexpr (zeroEnds)
        {
            const __m512d out = unit ? _mm512_add_pd (x, z1) : _mm512_fmadd_pd (k.b0, x, z1);
            z1 = _mm512_fnmadd_pd (k.a1, out, z2);
            z2 = unit ? _mm512_fnmsub_pd (k.a2, out, x)
                      : _mm512_fnmadd_pd (k.a2, out, _mm512_mul_pd (k.b2, x));
            return out;
        }
        else
        {
            const __m512d out = _mm512_fmadd_pd (k.b0, x, z1);
            z1 = _mm512_fnmadd_pd (k.a1, out, _mm512_fmadd_pd (k.b1, x, z2));
            z2 = _mm512_fnmadd_pd (k.a2, out, _mm512_mul_pd (k.b2, x));
            return out;
        }
    }
    // Every section in turn, in double from the first section's input to the last one's output.
    template <bool zeroEnds>
    static __m256 runAll (const Section* k, __m256 y, __m512d* z1, __m512d* z2) noexcept
    {
        __m512d x = one<zeroEnds, false> (k[0], _mm512_cvtps_pd (y), z1[0], z2[0]);
        x = one<zeroEnds, true> (k[1], x, z1[1], z2[1]);
        x = one<zeroEnds, true> (k[2], x, z1[2], z2[2]);
        return _mm512_cvtpd_ps (one<zeroEnds, true> (k[3], x, z1[3], z2[3]));
    }
};

// Up to eight channels of one slot, as Group<BandQuad, withBand, 1> runs four.
template <bool ZeroEnds, bool withBand = true> struct Octet
{
    static constexpr int width = 2 * lanes;

    const SlotChannelSplit* channels;
    int count;
    SectionPs8 splitK[splitSections];
    BandOct::Section bandK[bandSections];

    Octet (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
           int count) noexcept
        : channels (channels), count (count)
    {
        for (int s = 0; s < splitSections; ++s)
        {
            const auto& c = split[(std::size_t)s];
            splitK[s] = {_mm256_set1_ps ((float)c[0]), _mm256_set1_ps ((float)c[1]),
                         _mm256_set1_ps ((float)c[2]), _mm256_set1_ps ((float)c[3]),
                         _mm256_set1_ps ((float)c[4])};
        }
        if constexpr (withBand)
            for (int s = 0; s < bandSections; ++s)
                bandK[s] = BandOct::coefficients ((*band)[(std::size_t)s]);
    }

    struct State
    {
        __m256 splitZ1[splitSections], splitZ2[splitSections];
        __m512d bandZ1[bandSections], bandZ2[bandSections];
    };

    void load (State& state) const noexcept
    {
        alignas (64) float z[splitSections * 2][width];
        alignas (64) double w[bandSections * 2][width];
        gatherHistories<width, withBand> (channels, count, z, w);
        for (int s = 0; s < splitSections; ++s)
        {
            state.splitZ1[s] = _mm256_load_ps (z[2 * s]);
            state.splitZ2[s] = _mm256_load_ps (z[2 * s + 1]);
        }
        if constexpr (withBand)
            for (int s = 0; s < bandSections; ++s)
            {
                state.bandZ1[s] = _mm512_load_pd (w[2 * s]);
                state.bandZ2[s] = _mm512_load_pd (w[2 * s + 1]);
            }
    }

    // Writes the histories back, z1 flushed of denormals as the plain filter does at a block's end.
    void store (const State& state) const noexcept
    {
        alignas (64) float z[splitSections * 2][width];
        alignas (64) double w[bandSections * 2][width];
        const __m256 tinyPs = _mm256_set1_ps (1e-20f);
        const __m512d tinyPd = _mm512_set1_pd (1e-20);
        for (int s = 0; s < splitSections; ++s)
        {
            _mm256_store_ps (z[2 * s], _mm256_sub_ps (_mm256_add_ps (state.splitZ1[s], tinyPs), tinyPs));
            _mm256_store_ps (z[2 * s + 1], state.splitZ2[s]);
        }
        if constexpr (withBand)
            for (int s = 0; s < bandSections; ++s)
            {
                _mm512_store_pd (w[2 * s], _mm512_sub_pd (_mm512_add_pd (state.bandZ1[s], tinyPd), tinyPd));
                _mm512_store_pd (w[2 * s + 1], state.bandZ2[s]);
            }
        scatterHistories<width, withBand> (channels, count, z, w);
    }

    inline __attribute__ ((always_inline)) void frame (State& state, __m256 x, __m256& low,
                                                       __m256& band) const noexcept
    {
        __m256 v = x;
#pragma GCC unroll 2
        for (int s = 0; s < splitSections; ++s)
            v = runSection (splitK[s], v, state.splitZ1[s], state.splitZ2[s]);
        low = v;
        if constexpr (withBand)
            band = BandOct::runAll<ZeroEnds> (bandK, v, state.bandZ1, state.bandZ2);
        else
            band = _mm256_setzero_ps();
    }

    // Eight rows of eight: row r's element c to row c's element r (frames of each lane to lanes of
    // each frame, and back).
    static void transpose (__m256 (&r)[width]) noexcept
    {
        __m256 t[width], u[width];
        for (int i = 0; i < width; i += 2)
        {
            t[i] = _mm256_unpacklo_ps (r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_ps (r[i], r[i + 1]);
        }
        for (int i = 0; i < width; i += 4)
        {
            u[i] = _mm256_shuffle_ps (t[i], t[i + 2], 0x44);
            u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], 0xee);
            u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0x44);
            u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0xee);
        }
        for (int i = 0; i < lanes; ++i)
        {
            r[i] = _mm256_permute2f128_ps (u[i], u[i + lanes], 0x20);
            r[i + lanes] = _mm256_permute2f128_ps (u[i], u[i + lanes], 0x31);
        }
    }

    // Where the split's outputs go: the channels' buffers. `eight` takes eight frames from frame i,
    // running `frames`, which hands each frame k to the function it is given as (k, x, low, band),
    // one register each with the lanes side by side, as the split makes it; `one` takes frame i
    // alone.
    struct ToBuffers
    {
        const Octet& octet;

        // Eight frames of every lane (lanes of each frame) to the channels' buffers.
        void put (__m256 (&v)[width], int i, float* SlotChannelSplit::*buffer) const noexcept
        {
            transpose (v);
            for (int l = 0; l < octet.count; ++l)
                _mm256_storeu_ps (octet.channels[l].*buffer + i, v[l]);
        }
        template <typename Frames> void eight (int i, const Frames& frames) const noexcept
        {
            __m256 low[width], band[width];
            frames ([&](int k, __m256, __m256 l, __m256 b) __attribute__ ((always_inline)) {
                low[k] = l;
                band[k] = b;
            });
            put (low, i, &SlotChannelSplit::lowpass);
            if constexpr (withBand)
                put (band, i, &SlotChannelSplit::band);
        }
        void one (int i, __m256, __m256 low, __m256 band) const noexcept
        {
            alignas (32) float l0[width], b0[width];
            _mm256_store_ps (l0, low);
            _mm256_store_ps (b0, band);
            for (int l = 0; l < octet.count; ++l)
            {
                octet.channels[l].lowpass[i] = l0[l];
                if constexpr (withBand)
                    octet.channels[l].band[i] = b0[l];
            }
        }
    };

    template <typename Sink> void run (int frames, const Sink& sink) const noexcept
    {
        State state;
        load (state);
        const float* in[width];
        inputsOf (channels, count, in);
        int i = 0;
        for (; i + width <= frames; i += width)
        {
            __m256 x[width];
#pragma GCC unroll 8
            for (int l = 0; l < width; ++l)
                x[l] = _mm256_loadu_ps (in[l] + i);
            transpose (x); // x[k]: frame i + k of every lane
            const auto frames8 = [&](const auto& take) __attribute__ ((always_inline))
            {
#pragma GCC unroll 8
                for (int k = 0; k < width; ++k)
                {
                    __m256 low, band;
                    frame (state, x[k], low, band);
                    take (k, x[k], low, band);
                }
            };
            sink.eight (i, frames8);
        }
        for (; i < frames; ++i)
        {
            alignas (32) float x[width];
            for (int l = 0; l < width; ++l)
                x[l] = in[l][i];
            const __m256 x0 = _mm256_load_ps (x);
            __m256 l0, b0;
            frame (state, x0, l0, b0);
            sink.one (i, x0, l0, b0);
        }
        store (state);
    }

    void run (int frames) const noexcept
    {
        run (frames, ToBuffers{*this});
    }
};

// The split eight channels at a time, a last four or fewer as a quad (with the band in the time an
// octet takes, where 256-bit and 512-bit operations cost alike, but with its own lanes' loads and
// stores only; without the band in half the operations of two quads side by side).
template <bool ZeroEnds, bool withBand>
void splitOctets (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                  int count, int frames) noexcept
{
    for (int g = 0; g < count;)
    {
        const int n = std::min (count - g, 2 * lanes);
        if (n > lanes)
            Octet<ZeroEnds, withBand> (split, band, channels + g, n).run (frames);
        else
            Group<BandQuad, withBand, 1, ZeroEnds> (split, band, channels + g, n).run (frames);
        g += n;
    }
}

inline void splitChannelsWide (const SplitLowpass& split, const Bandpass* band,
                               const SlotChannelSplit* channels, int count, int frames) noexcept
{
    if (band != nullptr && zeroEnds (*band))
        splitOctets<true, true> (split, band, channels, count, frames);
    else if (band != nullptr)
        splitOctets<false, true> (split, band, channels, count, frames);
    else
        splitOctets<false, false> (split, nullptr, channels, count, frames);
}
#endif
} // namespace slotsplit
} // namespace

// The split with each quad's band sections in one AVX register; only for processors that have AVX.
void splitSlotChannelsAvx (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept;

// The same with fused multiply-add; only for processors that have AVX and FMA.
void splitSlotChannelsFma (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept;

// The fused split with AVX-512: eight channels' band sections in one 512-bit register, to the bit
// the one above; only for processors that have AVX-512 and FMA.
void splitSlotChannelsFma32 (const SplitLowpass& split, const Bandpass* band,
                             const SlotChannelSplit* channels, int count, int frames) noexcept;
} // namespace halvek::sampler
