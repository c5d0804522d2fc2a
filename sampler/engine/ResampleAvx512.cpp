// The 512-bit interpolation kernels. A frame's kernel is blended from its two phase rows (C chunks
// of 16 taps), then rotated by its input's position within a line, s, so that its chunks line up
// with the C + 1 whole lines of input the frame spans, the first and the last of them blended into
// one; every input load is then one aligned line. Two frames share their input lines: the second
// starts on the same line as the first or the next one.
#include "sampler/engine/ResampleAvx512.h"

#include "sampler/dsp/CpuFeatures.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC 12's 256-bit extraction from a 512-bit register starts from an undefined register, which
// -Wmaybe-uninitialized reports at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace halvek::sampler
{
namespace
{
std::atomic<bool> avx512Allowed{true};
} // namespace

void allowAvx512Reads (bool allowed) noexcept
{
    avx512Allowed.store (allowed, std::memory_order_relaxed);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HALVEK_AVX512 __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx2,fma")))
namespace
{
constexpr int run = 16; // frames per call at most

// The kernel chunks k[0..C) rotated up by s lanes: chunk c lane l holds tap 16c + l - s, and
// chunk 0's lanes below s the taps 16C + l - s the top chunk moved out of.
template <int C> HALVEK_AVX512 inline void moveKernel (const __m512* k, int s, __m512* out) noexcept
{
    const __m512i index =
        _mm512_sub_epi32 (_mm512_setr_epi32 (16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
                          _mm512_set1_epi32 (s));
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c)
        out[c] = _mm512_permutex2var_ps (k[(c + C - 1) % C], index, k[c]);
}

// The kernel of phase row `a` (row a + W follows it) at weight w: a + (b - a) x w per tap, the
// difference rounded, then one fused multiply-add, as the 256-bit form makes it.
template <int W> HALVEK_AVX512 inline void blendKernel (const float* a, float w, __m512* k) noexcept
{
    const __m512 weight = _mm512_set1_ps (w);
#pragma GCC unroll 8
    for (int c = 0; c < W / 16; ++c)
    {
        const __m512 low = _mm512_loadu_ps (a + 16 * c);
        k[c] = _mm512_fmadd_ps (_mm512_sub_ps (_mm512_loadu_ps (a + W + 16 * c), low), weight, low);
    }
}

// A frame's kernel rotated to its input's lines, the first of those lines (relative to the rows'
// frame 0) and the lanes of its first line it reads (from s up): lanes below s it reads from the
// line C lines on.
template <int C> struct MovedKernel
{
    __m512 k[C];
    std::int32_t line;
    __mmask16 upper;
};

template <int W>
HALVEK_AVX512 inline void frameKernel (const float* taps, const std::int32_t* phases, const float* weights,
                                       const std::int32_t* offsets, int phase, int i,
                                       MovedKernel<W / 16>& out) noexcept
{
    constexpr int C = W / 16;
    __m512 blended[C];
    blendKernel<W> (taps + (std::size_t)phases[i] * W, weights[i], blended);
    const int s = (phase + offsets[i]) & 15;
    moveKernel<C> (blended, s, out.k);
    out.line = offsets[i] - s;
    out.upper = (__mmask16)(0xFFFFu << s);
}

// The sixteen lanes of one frame from its input lines x[0..C]: the first line's lanes from s up
// and the last one's below s share the first product, a plain multiply (a fused multiply-add onto
// zero rounds it as well); the lines between follow in order.
template <int C> HALVEK_AVX512 inline __m512 frameLanes (const __m512* x, const MovedKernel<C>& k) noexcept
{
    __m512 sum = _mm512_mul_ps (_mm512_mask_blend_ps (k.upper, x[C], x[0]), k.k[0]);
#pragma GCC unroll 8
    for (int c = 1; c < C; ++c)
        sum = _mm512_fmadd_ps (x[c], k.k[c], sum);
    return sum;
}

// The eight sums (lower 8 + upper 8) of one frame's sixteen lanes.
HALVEK_AVX512 inline __m256 eightOf (__m512 x) noexcept
{
    return _mm256_add_ps (_mm512_castps512_ps256 (x), _mm512_extractf32x8_ps (x, 1));
}

// One frame of G rows from its own input lines.
template <int W, int G>
HALVEK_AVX512 inline void oneFrame (const float* const* ins, const MovedKernel<W / 16>& k,
                                    float (*eights)[run][8], int i) noexcept
{
    constexpr int C = W / 16;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
    {
        __m512 x[C + 1];
#pragma GCC unroll 8
        for (int c = 0; c <= C; ++c)
            x[c] = _mm512_load_ps (ins[g] + k.line + 16 * c);
        _mm256_store_ps (eights[g][i], eightOf (frameLanes<C> (x, k)));
    }
}

// Frames i and i + 1 of G rows, the second's input starting Z lines after the first's: each input
// line is loaded once for both.
template <int W, int G, int Z>
HALVEK_AVX512 inline void twoFrames (const float* const* ins, const MovedKernel<W / 16>& k0,
                                     const MovedKernel<W / 16>& k1, float (*eights)[run][8], int i) noexcept
{
    constexpr int C = W / 16;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
    {
        __m512 x[C + 1 + Z];
#pragma GCC unroll 8
        for (int c = 0; c <= C + Z; ++c)
        {
            x[c] = _mm512_load_ps (ins[g] + k0.line + 16 * c);
            __asm__("" : "+v"(x[c])); // one load for both frames, not one folded into each
        }
        const __m512 first = frameLanes<C> (x, k0), second = frameLanes<C> (x + Z, k1);
        // Both frames' (lower 8 + upper 8) in one register, the first's in its lower half: the
        // eight sums of frames i and i + 1 side by side, as finishRow reads them.
        _mm512_storeu_ps (eights[g][i],
                          _mm512_add_ps (_mm512_mask_blend_ps (0xFF00, first, second),
                                         _mm512_shuffle_f32x4 (first, second, _MM_SHUFFLE (1, 0, 3, 2))));
    }
}

// Per 128-bit lane group, (a0 + a1, a2 + a3, b0 + b1, b2 + b3).
HALVEK_AVX512 inline __m512 pairs (__m512 a, __m512 b) noexcept
{
    return _mm512_add_ps (_mm512_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)),
                          _mm512_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
}

// The outputs of one row from its frames' eight sums, all sixteen frames in one transpose: per
// frame (lower 4 + upper 4), then (x0 + x1) + (x2 + x3). Frames from m on are zero and go unwritten.
HALVEK_AVX512 inline void finishRow (float (*eights)[8], int m, float* out) noexcept
{
    for (int f = m; f < run; ++f)
        _mm256_store_ps (eights[f], _mm256_setzero_ps());
    __m512 fours[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
    {
        // Lane group r: the four sums of frame 4q + r.
        const __m512 a = _mm512_load_ps (eights[4 * q]), b = _mm512_load_ps (eights[4 * q + 2]);
        fours[q] = _mm512_add_ps (_mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (2, 0, 2, 0)),
                                  _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    // Lane group r: frames r, 4 + r, 8 + r and 12 + r, put back in frame order.
    const __m512 sums = pairs (pairs (fours[0], fours[1]), pairs (fours[2], fours[3]));
    const __m512i order = _mm512_setr_epi32 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    _mm512_mask_storeu_ps (out, (__mmask16)((1u << m) - 1u), _mm512_permutexvar_ps (order, sums));
}

template <int W, int G>
HALVEK_AVX512 void group (const float* taps, const std::int32_t* phases, const float* weights,
                          const std::int32_t* offsets, int m, const float* const* ins,
                          float* const* outs) noexcept
{
    constexpr int C = W / 16;
    alignas (64) float eights[G][run][8];
    const int phase = (int)((reinterpret_cast<std::uintptr_t> (ins[0]) >> 2) & 15);
    // The phase rows of the run's frames are fetched ahead: a table (513 rows) outgrows the first
    // level cache, and each frame's rows are two at random. Every fourth line of the pair is
    // asked for (with 64 taps, the first of each row and the line past them, where the rows start
    // inside a line): the processor's own prefetch follows the lines between, and asking for
    // every line cost more in instructions than it saved where the table stays in the second
    // level cache.
    for (int f = 0; f < m; ++f)
    {
        const char* a = reinterpret_cast<const char*> (taps + (std::size_t)phases[f] * W);
        for (int b = 0; b < 2 * W * 4 + 64; b += 256)
            _mm_prefetch (a + b, _MM_HINT_T0);
    }
    int i = 0;
    while (i < m)
    {
        MovedKernel<C> k0, k1;
        frameKernel<W> (taps, phases, weights, offsets, phase, i, k0);
        if (i + 1 < m)
        {
            frameKernel<W> (taps, phases, weights, offsets, phase, i + 1, k1);
            if (k1.line == k0.line)
            {
                twoFrames<W, G, 0> (ins, k0, k1, eights, i);
                i += 2;
                continue;
            }
            if (k1.line == k0.line + 16)
            {
                twoFrames<W, G, 1> (ins, k0, k1, eights, i);
                i += 2;
                continue;
            }
        }
        oneFrame<W, G> (ins, k0, eights, i);
        ++i;
    }
    for (int g = 0; g < G; ++g)
        finishRow (eights[g], m, outs[g]);
}

using GroupKernel = void (*) (const float*, const std::int32_t*, const float*, const std::int32_t*, int,
                              const float* const*, float* const*);

// The group kernels of one width for 1 to 8 rows.
template <int W, int... Rows>
constexpr std::array<GroupKernel, 8> groupsFor (std::integer_sequence<int, Rows...>) noexcept
{
    return {&group<W, Rows + 1>...};
}

template <int W>
void rowsOf (const float* taps, const std::int32_t* phases, const float* weights, const std::int32_t* offsets,
             int m, const float* const* ins, float* const* outs, int rows) noexcept
{
    static constexpr auto groups = groupsFor<W> (std::make_integer_sequence<int, 8>{});
    for (int r = 0; r < rows; r += 8)
    {
        const int n = rows - r < 8 ? rows - r : 8;
        groups[(std::size_t)n - 1](taps, phases, weights, offsets, m, ins + r, outs + r);
    }
}
} // namespace

bool avx512Reads (int width) noexcept
{
    return (width == 32 || width == 64) && cpuFeatures().avx512 &&
           avx512Allowed.load (std::memory_order_relaxed);
}

void avx512Rows (int width, const float* taps, const std::int32_t* phases, const float* weights,
                 const std::int32_t* offsets, int m, const float* const* ins, float* const* outs,
                 int rows) noexcept
{
    switch (width)
    {
    case 16:
        rowsOf<16> (taps, phases, weights, offsets, m, ins, outs, rows);
        break;
    case 32:
        rowsOf<32> (taps, phases, weights, offsets, m, ins, outs, rows);
        break;
    case 64:
        rowsOf<64> (taps, phases, weights, offsets, m, ins, outs, rows);
        break;
    default:
        break;
    }
}
#else
bool avx512Reads (int) noexcept
{
    return false;
}

void avx512Rows (int, const float*, const std::int32_t*, const float*, const std::int32_t*, int,
                 const float* const*, float* const*, int) noexcept
{
}
#endif
} // namespace halvek::sampler
