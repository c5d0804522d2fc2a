// The lane-group kernels behind addBandOffsetsTogether and addBandEnergiesTogether, written once
// over a register type `V` and compiled once per instruction set (CrossoverLanes.cpp for SSE2,
// CrossoverLanesAvx.cpp for AVX, CrossoverLanesFma.cpp for AVX with fused multiply-add).
// Everything here has internal linkage so that each of those units keeps its own copies: a copy
// built for AVX must never be picked by the linker for the SSE2 path.
//
// Each register slot holds one lane's sample, coefficients and states, so a slot sees exactly the
// operations of Crossover::addBandOffsets in its order. In the units built without fused
// multiply-add, mulAdd and its kin round the product and the sum apart as the one-lane loop does,
// and the results are that loop's to the bit. Built with FMA they round once: a few units in the
// last place per stage, and the same bits for a lane whichever group or width it runs in.
#pragma once

#include "sampler/dsp/CrossoverLanes.h"

#include <algorithm>
#include <array>
#include <immintrin.h>

namespace halvek::sampler
{
namespace
{
namespace lanekernel
{
// Four lanes per 128-bit register: SSE2 in CrossoverLanes.cpp, the AVX encoding in
// CrossoverLanesAvx.cpp.
struct Lanes4
{
    using Register = __m128;
    static constexpr int width = 4;
    static Register load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, Register x) noexcept { _mm_store_ps (p, x); }
    static Register set1 (float x) noexcept { return _mm_set1_ps (x); }
    static Register add (Register a, Register b) noexcept { return _mm_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm_div_ps (a, b); }
#if defined(__FMA__)
    static constexpr bool fused = true;
    static Register mulAdd (Register a, Register b, Register c) noexcept
    {
        return _mm_fmadd_ps (a, b, c);
    }
    static Register mulSub (Register a, Register b, Register c) noexcept
    {
        return _mm_fmsub_ps (a, b, c);
    }
    static Register negMulAdd (Register a, Register b, Register c) noexcept
    {
        return _mm_fnmadd_ps (a, b, c);
    }
#else
    static constexpr bool fused = false;
    static Register mulAdd (Register a, Register b, Register c) noexcept
    {
        return add (mul (a, b), c);
    }
    static Register mulSub (Register a, Register b, Register c) noexcept
    {
        return sub (mul (a, b), c);
    }
    static Register negMulAdd (Register a, Register b, Register c) noexcept
    {
        return sub (c, mul (a, b));
    }
#endif
    static Register loadUnaligned (const float* p) noexcept
    {
        return _mm_loadu_ps (p);
    }
    static void storeUnaligned (float* p, Register x) noexcept
    {
        _mm_storeu_ps (p, x);
    }
    // r[k] takes slot k of every register: four frames of four lanes become four lanes of a frame.
    static void transpose (Register* r) noexcept
    {
        _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
    }
};

#if defined(__AVX__)
// The shuffles of the quarters' transposes below, by register type.
inline __m256 unpackLow (__m256 a, __m256 b) noexcept
{
    return _mm256_unpacklo_ps (a, b);
}
inline __m256 unpackHigh (__m256 a, __m256 b) noexcept
{
    return _mm256_unpackhi_ps (a, b);
}
inline __m256 lowPairs (__m256 a, __m256 b) noexcept
{
    return _mm256_shuffle_ps (a, b, _MM_SHUFFLE (1, 0, 1, 0));
}
inline __m256 highPairs (__m256 a, __m256 b) noexcept
{
    return _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 3, 2));
}
#if defined(__AVX512F__)
inline __m512 unpackLow (__m512 a, __m512 b) noexcept
{
    return _mm512_unpacklo_ps (a, b);
}
inline __m512 unpackHigh (__m512 a, __m512 b) noexcept
{
    return _mm512_unpackhi_ps (a, b);
}
inline __m512 lowPairs (__m512 a, __m512 b) noexcept
{
    return _mm512_shuffle_ps (a, b, _MM_SHUFFLE (1, 0, 1, 0));
}
inline __m512 highPairs (__m512 a, __m512 b) noexcept
{
    return _mm512_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 3, 2));
}
#endif

// The 4 x 4 transposes within each 128-bit quarter of `count` registers (pairs, then quads), the
// first stage of the wider registers' transposes: quads[4q + c]'s quarter j holds slot 4j + c of
// r[4q .. 4q + 3].
template <int count, typename Register> void transposeQuarters (const Register* r, Register* quads) noexcept
{
    Register pairs[count];
    for (int k = 0; k < count; k += 2)
    {
        pairs[k] = unpackLow (r[k], r[k + 1]);
        pairs[k + 1] = unpackHigh (r[k], r[k + 1]);
    }
    for (int k = 0; k < count; k += 4)
        for (int h = 0; h < 2; ++h)
        {
            quads[k + 2 * h] = lowPairs (pairs[k + h], pairs[k + h + 2]);
            quads[k + 2 * h + 1] = highPairs (pairs[k + h], pairs[k + h + 2]);
        }
}

// Eight lanes per AVX register, for the units built with AVX.
struct Lanes8
{
    using Register = __m256;
    static constexpr int width = 8;
    static Register load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, Register x) noexcept { _mm256_store_ps (p, x); }
    static Register set1 (float x) noexcept { return _mm256_set1_ps (x); }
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
    static Register mulSub (Register a, Register b, Register c) noexcept
    {
        return _mm256_fmsub_ps (a, b, c);
    }
    static Register negMulAdd (Register a, Register b, Register c) noexcept
    {
        return _mm256_fnmadd_ps (a, b, c);
    }
#else
    static constexpr bool fused = false;
    static Register mulAdd (Register a, Register b, Register c) noexcept
    {
        return add (mul (a, b), c);
    }
    static Register mulSub (Register a, Register b, Register c) noexcept
    {
        return sub (mul (a, b), c);
    }
    static Register negMulAdd (Register a, Register b, Register c) noexcept
    {
        return sub (c, mul (a, b));
    }
#endif
    static Register loadUnaligned (const float* p) noexcept
    {
        return _mm256_loadu_ps (p);
    }
    static void storeUnaligned (float* p, Register x) noexcept
    {
        _mm256_storeu_ps (p, x);
    }
    // r[k] takes slot k of every register: eight frames of eight lanes become eight lanes of a
    // frame (pairs, then quads within each half, then the halves).
    static void transpose (Register* r) noexcept
    {
        Register quads[8];
        transposeQuarters<8> (r, quads);
        for (int k = 0; k < 4; ++k)
        {
            r[k] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x20);
            r[k + 4] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x31);
        }
    }
};
#endif

#if defined(__AVX512F__)
// Sixteen lanes per 512-bit register, for the unit built with AVX-512 (fused only: the unit that
// has these registers is the fused one).
struct Lanes16
{
    using Register = __m512;
    static constexpr int width = 16;
    static constexpr bool fused = true;
    static Register load (const float* p) noexcept { return _mm512_load_ps (p); }
    static void store (float* p, Register x) noexcept { _mm512_store_ps (p, x); }
    static Register set1 (float x) noexcept { return _mm512_set1_ps (x); }
    static Register add (Register a, Register b) noexcept { return _mm512_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm512_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm512_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm512_div_ps (a, b); }
    static Register mulAdd (Register a, Register b, Register c) noexcept { return _mm512_fmadd_ps (a, b, c); }
    static Register mulSub (Register a, Register b, Register c) noexcept { return _mm512_fmsub_ps (a, b, c); }
    static Register negMulAdd (Register a, Register b, Register c) noexcept
    {
        return _mm512_fnmadd_ps (a, b, c);
    }
    static Register loadUnaligned (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void storeUnaligned (float* p, Register x) noexcept { _mm512_storeu_ps (p, x); }
    // The register of slots 4q .. 4q + 3 from q[q].
    static Register fromQuarters (const __m128* q) noexcept
    {
        const Register low = _mm512_insertf32x4 (_mm512_castps128_ps512 (q[0]), q[1], 1);
        return _mm512_insertf32x4 (_mm512_insertf32x4 (low, q[2], 2), q[3], 3);
    }
    // r[k] takes slot k of every register: sixteen frames of sixteen lanes become sixteen lanes of
    // a frame. After the quarters' transposes, two rounds of quarter shuffles gather slot 4j + c's
    // four quarters (from quads c, 4 + c, 8 + c and 12 + c).
    static void transpose (Register* r) noexcept
    {
        Register quads[16];
        transposeQuarters<16> (r, quads);
        for (int c = 0; c < 4; ++c)
        {
            const Register lowHalves =
                _mm512_shuffle_f32x4 (quads[c], quads[4 + c], _MM_SHUFFLE (1, 0, 1, 0));
            const Register highHalves =
                _mm512_shuffle_f32x4 (quads[c], quads[4 + c], _MM_SHUFFLE (3, 2, 3, 2));
            const Register lowRest =
                _mm512_shuffle_f32x4 (quads[8 + c], quads[12 + c], _MM_SHUFFLE (1, 0, 1, 0));
            const Register highRest =
                _mm512_shuffle_f32x4 (quads[8 + c], quads[12 + c], _MM_SHUFFLE (3, 2, 3, 2));
            r[c] = _mm512_shuffle_f32x4 (lowHalves, lowRest, _MM_SHUFFLE (2, 0, 2, 0));
            r[4 + c] = _mm512_shuffle_f32x4 (lowHalves, lowRest, _MM_SHUFFLE (3, 1, 3, 1));
            r[8 + c] = _mm512_shuffle_f32x4 (highHalves, highRest, _MM_SHUFFLE (2, 0, 2, 0));
            r[12 + c] = _mm512_shuffle_f32x4 (highHalves, highRest, _MM_SHUFFLE (3, 1, 3, 1));
        }
    }
};
#endif

// Sections of a three-split crossover in the order the loop runs them.
enum Section
{
    splitA,
    splitB,
    splitC,
    allPassAB,
    allPassAC,
    allPassBC,
    sectionCount
};

inline float* stateOf (Crossover& c, int section) noexcept
{
    switch (section)
    {
    case splitA:
        return c.splits[0].state.data();
    case splitB:
        return c.splits[1].state.data();
    case splitC:
        return c.splits[2].state.data();
    case allPassAB:
        return c.allpasses[0][0].state.data();
    case allPassAC:
        return c.allpasses[0][1].state.data();
    default:
        return c.allpasses[1][0].state.data();
    }
}

template <typename Stage> std::array<float, 3> coefficientsOf (const Stage& stage) noexcept
{
    return {stage.a1, stage.a2, stage.a3};
}

inline std::array<float, 3> coefficientsOf (const Crossover& c, int section) noexcept
{
    switch (section)
    {
    case splitA:
        return coefficientsOf (c.splits[0]);
    case splitB:
        return coefficientsOf (c.splits[1]);
    case splitC:
        return coefficientsOf (c.splits[2]);
    case allPassAB:
        return coefficientsOf (c.allpasses[0][0]);
    case allPassAC:
        return coefficientsOf (c.allpasses[0][1]);
    default:
        return coefficientsOf (c.allpasses[1][0]);
    }
}

// Up to V::width lanes with three split points each, their states held in registers (or the
// stack) from load to store; empty slots run zeros through zero coefficients.
template <typename V> struct Group
{
    using R = typename V::Register;
    static constexpr int width = V::width;
    static constexpr int chunkFrames = 64; // frames interleaved into the local buffer at a time

    struct Coefficients
    {
        R a1, a2, a3;
    };

    Crossover* const* splitters = nullptr;
    int count = 0;
    static constexpr int splitStates = 4;
    Coefficients k[sectionCount];
    R s[sectionCount][splitStates];
    R p[4]; // measured lanes: each band's smoothed power, one slot per lane

    void load (Crossover* const* lanes, int lanesInGroup) noexcept
    {
        splitters = lanes;
        count = lanesInGroup;
        for (int section = 0; section < sectionCount; ++section)
        {
            alignas (64) float a[3][width] = {};
            alignas (64) float state[splitStates][width] = {};
            const int states = section < allPassAB ? splitStates : 2;
            for (int l = 0; l < count; ++l)
            {
                Crossover& c = *splitters[l];
                const auto coefficients = coefficientsOf (c, section);
                for (std::size_t q = 0; q < 3; ++q)
                    a[q][l] = coefficients[q];
                const float* from = stateOf (c, section);
                for (int q = 0; q < states; ++q)
                    state[q][l] = from[q];
            }
            k[section] = {V::load (a[0]), V::load (a[1]), V::load (a[2])};
            for (int q = 0; q < splitStates; ++q)
                s[section][q] = V::load (state[q]);
        }
    }

    void store() noexcept
    {
        for (int section = 0; section < sectionCount; ++section)
        {
            alignas (64) float state[splitStates][width];
            for (int q = 0; q < splitStates; ++q)
                V::store (state[q], s[section][q]);
            const int states = section < allPassAB ? splitStates : 2;
            for (int l = 0; l < count; ++l)
            {
                float* to = stateOf (*splitters[l], section);
                for (int q = 0; q < states; ++q)
                    to[q] = state[q][l];
            }
        }
    }

    // Crossover.cpp's runStage on every slot; answers the band-pass, writes the low-pass.
    static inline R runStage (const Coefficients& c, R& s1, R& s2, R u, R& lp) noexcept
    {
        const R two = V::set1 (2.0f);
        const R d = V::sub (u, s2);
        const R bp = V::mulAdd (c.a1, s1, V::mul (c.a2, d));
        lp = V::mulAdd (c.a3, d, V::mulAdd (c.a2, s1, s2));
        s1 = V::mulSub (two, bp, s1);
        s2 = V::mulSub (two, lp, s2);
        return bp;
    }

    // One split: writes its low band, answers what goes on to the next split (the first stage's
    // all-pass less the low band, as Crossover.cpp has it).
    static inline R runSplit (const Coefficients& c, R* st, R u, R& low) noexcept
    {
        const R twoDamping = V::set1 (2.0f * Crossover::damping);
        R lp1;
        const R bp1 = runStage (c, st[0], st[1], u, lp1);
        (void)runStage (c, st[2], st[3], lp1, low);
        return V::sub (V::negMulAdd (twoDamping, bp1, u), low);
    }

    static inline R runAllPass (const Coefficients& c, R* st, R low) noexcept
    {
        const R twoDamping = V::set1 (2.0f * Crossover::damping);
        R lp;
        const R bp = runStage (c, st[0], st[1], low, lp);
        return V::negMulAdd (twoDamping, bp, low);
    }

    // Frames [begin, begin + m) of the group's lanes, lane by lane into `frames` (width floats a
    // frame; lanes past `count` read 0).
    // Whole runs of `width` frames go through registers, transposed; the rest one value at a time.
    void interleave (const float* const* lanes, int begin, int m, float* frames) const noexcept
    {
        int i = 0;
        for (; i + width <= m; i += width)
        {
            R r[width];
            for (int l = 0; l < width; ++l)
                r[l] = l < count ? V::loadUnaligned (lanes[l] + begin + i) : V::set1 (0.0f);
            V::transpose (r);
            for (int k = 0; k < width; ++k)
                V::store (frames + (i + k) * width, r[k]);
        }
        for (int l = 0; l < width; ++l)
        {
            const float* x = l < count ? lanes[l] + begin : nullptr;
            for (int f = i; f < m; ++f)
                frames[f * width + l] = x != nullptr ? x[f] : 0.0f;
        }
    }

    // The inverse of interleave for the group's lanes: `frames` back into frames [begin, begin + m).
    void deinterleave (const float* frames, float* const* lanes, int begin, int m) const noexcept
    {
        int i = 0;
        for (; i + width <= m; i += width)
        {
            R r[width];
            for (int k = 0; k < width; ++k)
                r[k] = V::load (frames + (i + k) * width);
            V::transpose (r);
            for (int l = 0; l < count; ++l)
                V::storeUnaligned (lanes[l] + begin + i, r[l]);
        }
        for (int l = 0; l < count; ++l)
        {
            float* x = lanes[l] + begin;
            for (int f = i; f < m; ++f)
                x[f] = frames[f * width + l];
        }
    }

    // One frame through the three splits and their phase-matching all-passes: the three low bands
    // out, the top band returned.
    R splitFrame (R x, R& low0, R& low1, R& low2) noexcept
    {
        R u = runSplit (k[splitA], s[splitA], x, low0);
        low0 = runAllPass (k[allPassAB], s[allPassAB], low0);
        low0 = runAllPass (k[allPassAC], s[allPassAC], low0);
        u = runSplit (k[splitB], s[splitB], u, low1);
        low1 = runAllPass (k[allPassBC], s[allPassBC], low1);
        return runSplit (k[splitC], s[splitC], u, low2);
    }

    // Each band's weight of the group's lanes (offsets[l] for lane l, 0 past `count`), a register
    // a band. Sixteen lanes take them four at a time through 4 x 4 transposes, where scalar stores
    // read back whole would wait for every store: a sixteen-lane group merges the runs of up to
    // three voices, so a run of a few frames starts often. Narrower groups, with fewer and longer
    // runs, keep the scalar form (fewer instructions).
    void bandsOf (const std::array<float, 4>* offsets, R* o) const noexcept
    {
        if constexpr (width < 16)
        {
            alignas (64) float band[4][width] = {};
            for (int l = 0; l < count; ++l)
                for (int b = 0; b < 4; ++b)
                    band[b][l] = offsets[l][(std::size_t)b];
            for (int b = 0; b < 4; ++b)
                o[b] = V::load (band[b]);
        }
        else
        {
            constexpr int quarters = width / 4;
            __m128 band[4][quarters];
            for (int q = 0; q < quarters; ++q)
            {
                __m128 x[4];
                for (int k = 0; k < 4; ++k)
                    x[k] = 4 * q + k < count ? _mm_loadu_ps (offsets[4 * q + k].data()) : _mm_setzero_ps();
                _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
                for (int b = 0; b < 4; ++b)
                    band[b][q] = x[b];
            }
            for (int b = 0; b < 4; ++b)
                o[b] = V::fromQuarters (band[b]);
        }
    }

    // Runs r < runs of the group's lanes, run r covering frames [ends[r - 1], ends[r]) (from 0 for
    // the first) with lane l weighing its bands by offsetsOf (r)[l]; when `measured`, each band's
    // smoothed power in p follows as runShaped has it, with `alpha`, and reportRun (r) is called
    // once run r's last frame is measured (for an empty run, once the run before it is).
    template <bool measured, typename OffsetsOf, typename ReportRun>
    void run (float* const* lanes, const int* ends, int runs, const OffsetsOf& offsetsOf,
              const ReportRun& reportRun, R alpha = R{}) noexcept
    {
        if (runs <= 0)
            return;
        R o[4];
        int r = -1;
        const auto nextRun = [&]() noexcept
        {
            if (measured && r >= 0)
                reportRun (r);
            if (++r >= runs)
                return;
            bandsOf (offsetsOf (r), o);
        };
        nextRun();
        const int to = ends[runs - 1];
        alignas (64) float frames[chunkFrames * width];
        for (int begin = 0; begin < to; begin += chunkFrames)
        {
            const int m = std::min (chunkFrames, to - begin);
            interleave (lanes, begin, m, frames);
            // A frame's sections form one long chain (each split feeds the next), so the loop is
            // skewed: an iteration runs the first split of frame i, the next split and the first
            // low band's all-passes of frame i - 1, and the rest of frame i - 2, three chains
            // that do not wait on one another. Every section still sees its frames in order with
            // the same operations, so the bits are those of one frame at a time. The skew goes on
            // across runs: only the last part reads the run's offsets.
            R highA, lowA, low0, lowB, highB;
            const auto first = [&] (int i) noexcept
            { highA = runSplit (k[splitA], s[splitA], V::load (frames + i * width), lowA); };
            const auto second = [&]() noexcept
            {
                low0 = runAllPass (k[allPassAC], s[allPassAC], runAllPass (k[allPassAB], s[allPassAB], lowA));
                highB = runSplit (k[splitB], s[splitB], highA, lowB);
            };
            const auto third = [&] (int i) noexcept
            {
                while (begin + i >= ends[r])
                    nextRun();
                const R low1 = runAllPass (k[allPassBC], s[allPassBC], lowB);
                R low2;
                const R u = runSplit (k[splitC], s[splitC], highB, low2);
                if constexpr (measured)
                {
                    p[0] = V::mulAdd (V::mulSub (low0, low0, p[0]), alpha, p[0]);
                    p[1] = V::mulAdd (V::mulSub (low1, low1, p[1]), alpha, p[1]);
                    p[2] = V::mulAdd (V::mulSub (low2, low2, p[2]), alpha, p[2]);
                    p[3] = V::mulAdd (V::mulSub (u, u, p[3]), alpha, p[3]);
                }
                const R sum =
                    V::mulAdd (u, o[3], V::mulAdd (low2, o[2], V::mulAdd (low1, o[1], V::mul (low0, o[0]))));
                float* frame = frames + i * width;
                V::store (frame, V::add (V::load (frame), sum));
            };
            first (0);
            if (m > 1)
            {
                second();
                first (1);
                for (int i = 2; i < m; ++i)
                {
                    third (i - 2);
                    second();
                    first (i);
                }
                third (m - 2);
            }
            second();
            third (m - 1);
            deinterleave (frames, lanes, begin, m);
        }
        while (r < runs)
            nextRun();
    }

    // Frames [0, n) of the group's lanes shaped as shapeBandsTogether describes: weights[b] and
    // powers[b] hold band b of every slot, `blend` the frames' wet and dry factors.
    void runShaped (float* const* lanes, int n, const R* weights, R* powers, R alpha,
                    const BandBlend& blend) noexcept
    {
        alignas (64) float frames[chunkFrames * width];
        for (int begin = 0; begin < n; begin += chunkFrames)
        {
            const int m = std::min (chunkFrames, n - begin);
            interleave (lanes, begin, m, frames);
            for (int i = 0; i < m; ++i)
            {
                const R x = V::load (frames + i * width);
                R band[4];
                band[3] = splitFrame (x, band[0], band[1], band[2]);
                R y = x;
                for (int b = 0; b < 4; ++b)
                    y = V::mulAdd (band[b], weights[b], y);
                for (int b = 0; b < 4; ++b)
                    powers[b] = V::mulAdd (V::mulSub (band[b], band[b], powers[b]), alpha, powers[b]);
                if (const int frame = begin + i; frame < blend.frames)
                    y = V::mulAdd (V::set1 (blend.wet[frame]), y, V::mul (V::set1 (blend.dry[frame]), x));
                V::store (frames + i * width, y);
            }
            deinterleave (frames, lanes, begin, m);
        }
    }

    // Frames [from, to) of every lane of the group split into their bands; from frame `start` on,
    // each band's square divided by `span` is added to sums[band] (slot l for lane l), frame by
    // frame, as the one-lane loop of Crossover::process adds them.
    void runEnergies (const float* const* lanes, int from, int to, int start, float span, R* sums) noexcept
    {
        const R spanV = V::set1 (span);
        alignas (64) float frames[chunkFrames * width];
        for (int begin = from; begin < to; begin += chunkFrames)
        {
            const int m = std::min (chunkFrames, to - begin);
            interleave (lanes, begin, m, frames);
            for (int i = 0; i < m; ++i)
            {
                const R x = V::load (frames + i * width);
                R low0, low1, low2;
                const R u = splitFrame (x, low0, low1, low2);
                if (begin + i >= start)
                {
                    sums[0] = V::add (sums[0], V::div (V::mul (low0, low0), spanV));
                    sums[1] = V::add (sums[1], V::div (V::mul (low1, low1), spanV));
                    sums[2] = V::add (sums[2], V::div (V::mul (low2, low2), spanV));
                    sums[3] = V::add (sums[3], V::div (V::mul (u, u), spanV));
                }
            }
        }
    }
};

// One lane without three split points, measured: Crossover::process, the power of each band and
// the offsets' sum, frame by frame, in the order of the grouped kernel.
inline void runMeasuredAlone (Crossover& splitter, float* x, int from, int to,
                              const std::array<float, 4>& offsets, std::array<float, 4>& powers,
                              float alpha) noexcept
{
    for (int i = from; i < to; ++i)
    {
        float bands[4] = {};
        splitter.process (x[i], bands);
        for (std::size_t b = 0; b < 4; ++b)
            powers[b] = powers[b] + (bands[b] * bands[b] - powers[b]) * alpha;
        x[i] +=
            ((bands[0] * offsets[0] + bands[1] * offsets[1]) + bands[2] * offsets[2]) + bands[3] * offsets[3];
    }
}

// The runs of every lane: run r covers frames [ends[r - 1], ends[r]) (from 0 for the first), lane
// l weighing its bands by offsets[r * offsetStride + l x laneStride]. Lanes with three split points
// go in groups of V::width (a lone lane takes the one-lane loop unless measured, or where the
// kernel is fused, so that a lane gives the same bits alone as in a group), others take the
// one-lane loop.
template <typename V>
void runLanes (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
               const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
               const BandMeasures& measures = {}) noexcept
{
    constexpr int width = V::width;
    Crossover* grouped[width];
    float* groupLanes[width];
    int groupLane[width];
    int inGroup = 0;
    std::array<float, 4> runOffsets[width];
    const auto offsetsOf = [&] (int r) noexcept
    {
        for (int l = 0; l < inGroup; ++l)
            runOffsets[l] = offsets[r * offsetStride + groupLane[l] * laneStride];
        return runOffsets;
    };
    const auto runMeasured = [&]() noexcept
    {
        Group<V> group;
        group.load (grouped, inGroup);
        {
            alignas (64) float from[4][width] = {};
            for (int l = 0; l < inGroup; ++l)
                if (measures.of (groupLane[l]))
                    for (int b = 0; b < 4; ++b)
                        from[b][l] = (*measures.powers[groupLane[l]])[(std::size_t)b];
            for (int b = 0; b < 4; ++b)
                group.p[b] = V::load (from[b]);
        }
        const auto report = [&] (int r) noexcept
        {
            alignas (64) float sums[width];
            V::store (sums, V::add (V::add (V::add (group.p[0], group.p[1]), group.p[2]), group.p[3]));
            for (int l = 0; l < inGroup; ++l)
                measures.reports[r * count + groupLane[l]] = sums[l];
        };
        group.template run<true> (groupLanes, ends, runs, offsetsOf, report, V::set1 (measures.alpha));
        group.store();
        alignas (64) float to[4][width];
        for (int b = 0; b < 4; ++b)
            V::store (to[b], group.p[b]);
        for (int l = 0; l < inGroup; ++l)
            if (measures.of (groupLane[l]))
                for (int b = 0; b < 4; ++b)
                    (*measures.powers[groupLane[l]])[(std::size_t)b] = to[b][l];
    };
    const auto flush = [&]() noexcept
    {
        bool measured = false;
        for (int l = 0; l < inGroup; ++l)
            measured = measured || measures.of (groupLane[l]);
        if (measured)
            runMeasured();
        else if (inGroup == 1 && !V::fused)
        {
            for (int r = 0, from = 0; r < runs; from = ends[r++])
                grouped[0]->addBandOffsets (groupLanes[0] + from, ends[r] - from,
                                            offsets[r * offsetStride + groupLane[0] * laneStride]);
        }
        else if (inGroup >= 1)
        {
            Group<V> group;
            group.load (grouped, inGroup);
            group.template run<false> (groupLanes, ends, runs, offsetsOf, [] (int) noexcept {});
            group.store();
        }
        inGroup = 0;
    };
    for (int l = 0; l < count; ++l)
    {
        if (!splitters[l]->hasThreeSplits())
        {
            for (int r = 0, from = 0; r < runs; from = ends[r++])
            {
                const auto& laneOffsets = offsets[r * offsetStride + l * laneStride];
                if (!measures.of (l))
                    splitters[l]->addBandOffsets (lanes[l] + from, ends[r] - from, laneOffsets);
                else
                {
                    auto& powers = *measures.powers[l];
                    runMeasuredAlone (*splitters[l], lanes[l], from, ends[r], laneOffsets, powers,
                                      measures.alpha);
                    measures.reports[r * count + l] = ((powers[0] + powers[1]) + powers[2]) + powers[3];
                }
            }
            continue;
        }
        grouped[inGroup] = splitters[l];
        groupLanes[inGroup] = lanes[l];
        groupLane[inGroup++] = l;
        if (inGroup == width)
            flush();
    }
    flush();
}

// The decay-shaping pass of `count` lanes (see shapeBandsTogether), each with three split points,
// in groups of V::width.
template <typename V>
void shapeLanes (Crossover* const* splitters, float* const* lanes, int count, int n,
                 const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                 const BandBlend& blend) noexcept
{
    using R = typename V::Register;
    constexpr int width = V::width;
    for (int first = 0; first < count; first += width)
    {
        const int inGroup = std::min (width, count - first);
        Group<V> group;
        group.load (splitters + first, inGroup);
        R w[4], p[4];
        {
            alignas (64) float from[2][4][width] = {};
            for (int l = 0; l < inGroup; ++l)
                for (int b = 0; b < 4; ++b)
                {
                    from[0][b][l] = weights[first + l][(std::size_t)b];
                    from[1][b][l] = powers[first + l][(std::size_t)b];
                }
            for (int b = 0; b < 4; ++b)
            {
                w[b] = V::load (from[0][b]);
                p[b] = V::load (from[1][b]);
            }
        }
        group.runShaped (lanes + first, n, w, p, V::set1 (alpha), blend);
        group.store();
        alignas (64) float to[4][width];
        for (int b = 0; b < 4; ++b)
            V::store (to[b], p[b]);
        for (int l = 0; l < inGroup; ++l)
            for (int b = 0; b < 4; ++b)
                powers[first + l][(std::size_t)b] = to[b][l];
    }
}

// Band energies of `count` lanes of n frames each (see addBandEnergiesTogether): lanes with three
// split points go in groups of V::width, others take the one-lane loop.
template <typename V>
void runEnergyLanes (Crossover* const* splitters, const float* const* lanes, int count, int start, int n,
                     float span, std::array<float, 4>* energies) noexcept
{
    using R = typename V::Register;
    constexpr int width = V::width;
    Crossover* grouped[width];
    const float* groupLanes[width];
    int groupLane[width];
    int inGroup = 0;
    const auto alone = [&] (int l) noexcept
    {
        float bands[4] = {};
        auto& sums = energies[l];
        for (int i = 0; i < n; ++i)
        {
            splitters[l]->process (lanes[l][i], bands);
            if (i >= start)
                for (std::size_t b = 0; b < 4; ++b)
                    sums[b] += bands[b] * bands[b] / span;
        }
    };
    const auto flush = [&]() noexcept
    {
        if (inGroup == 1)
            alone (groupLane[0]);
        else if (inGroup > 1)
        {
            Group<V> group;
            group.load (grouped, inGroup);
            R sums[4];
            {
                alignas (64) float from[4][width] = {};
                for (int l = 0; l < inGroup; ++l)
                    for (int b = 0; b < 4; ++b)
                        from[b][l] = energies[groupLane[l]][(std::size_t)b];
                for (int b = 0; b < 4; ++b)
                    sums[b] = V::load (from[b]);
            }
            group.runEnergies (groupLanes, 0, n, start, span, sums);
            group.store();
            alignas (64) float to[4][width];
            for (int b = 0; b < 4; ++b)
                V::store (to[b], sums[b]);
            for (int l = 0; l < inGroup; ++l)
                for (int b = 0; b < 4; ++b)
                    energies[groupLane[l]][(std::size_t)b] = to[b][l];
        }
        inGroup = 0;
    };
    for (int l = 0; l < count; ++l)
    {
        if (!splitters[l]->hasThreeSplits())
        {
            alone (l);
            continue;
        }
        grouped[inGroup] = splitters[l];
        groupLanes[inGroup] = lanes[l];
        groupLane[inGroup++] = l;
        if (inGroup == width)
            flush();
    }
    flush();
}
#if defined(__AVX__)
// The band-offset entry of the units built with AVX: eight lanes to a register, or four in the
// unit's encoding.
inline void runLanesWide (bool eight, Crossover* const* splitters, float* const* lanes, int count,
                          const int* ends, const std::array<float, 4>* offsets, int runs, int offsetStride,
                          int laneStride, const BandMeasures& measures) noexcept
{
    if (eight)
        runLanes<Lanes8> (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride, measures);
    else
        runLanes<Lanes4> (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride, measures);
}
#endif
} // namespace lanekernel
} // namespace

// runLanes over AVX registers of eight lanes, or of four in the AVX encoding; only for processors
// that have AVX. The same for shapeLanes and runEnergyLanes below.
void runLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                  const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                  const BandMeasures& measures) noexcept;

void shapeLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, int n,
                    const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                    const BandBlend& blend) noexcept;

void runEnergyLanesAvx (bool eight, Crossover* const* splitters, const float* const* lanes, int count,
                        int start, int n, float span, std::array<float, 4>* energies) noexcept;

// runLanesAvx with fused multiply-add; only for processors that have AVX and FMA.
void runLanesFma (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                  const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                  const BandMeasures& measures) noexcept;

// runLanesFma built for AVX-512's thirty-two registers (the same operations, so the same bits);
// only for processors that have AVX-512.
void runLanesFma32 (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                    const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                    const BandMeasures& measures) noexcept;

// runLanesFma32 with sixteen lanes to a 512-bit register: each slot makes the same fused
// operations in the same order, so the same bits; only for processors that have AVX-512.
void runLanesFma16 (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                    const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                    const BandMeasures& measures) noexcept;
} // namespace halvek::sampler
