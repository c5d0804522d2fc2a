// The resampling read: a straight copy at speed 1 on whole frames, otherwise windowed-sinc
// interpolation with linearly interpolated phase rows over input rows gathered once per call.
#include "sampler/engine/SampleCursor.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/engine/ResampleAvx512.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace halvek::sampler
{
namespace
{
int headFramesOf (const SampleData& sample)
{
    return sample.channels.empty() ? 0 : sample.channels.front().frames;
}

// Frames [from, from + n) of one channel, head first, then the stream or silence.
void gather (const SampleCursor& cursor, int channel, std::int64_t from, int n, float* destination) noexcept
{
    const auto& sample = *cursor.sample;
    const int head = headFramesOf (sample);
    const int fromHead = (int)std::clamp<std::int64_t> (head - from, 0, n);
    if (fromHead > 0)
        SampleData::readHead (sample.channels[(std::size_t)channel], (int)from, fromHead, destination);
    if (fromHead < n)
    {
        if (cursor.stream != nullptr && cursor.streamer != nullptr)
            cursor.streamer->read (*cursor.stream, channel, from + fromHead, n - fromHead,
                                   destination + fromHead);
        else
            std::memset (destination + fromHead, 0, (std::size_t) (n - fromHead) * sizeof (float));
    }
}

// floor() of a frame position without a library call on baseline x86-64.
inline std::int64_t floorFrame (double x) noexcept
{
    const auto truncated = (std::int64_t)x;
    return (double)truncated > x ? truncated - 1 : truncated;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HALVEK_WIDE_DOT 1
std::atomic<bool> wideAllowed{true};

// Whether this processor runs the wide form.
bool wideDotAvailable() noexcept
{
    return cpuFeatures().avx2 && cpuFeatures().fma && wideAllowed.load (std::memory_order_relaxed);
}

// a + (b - a) x w over eight taps at a time, the difference rounded and then one fused
// multiply-add: the kernel line of every form that takes the fused dot products (wideGroup and the
// 512-bit form make it in registers the same way), so that a kernel from the cache and one made in
// registers are the same floats.
__attribute__ ((target ("avx2,fma"))) inline int wideLerp (const float* a, const float* b, float w, int width,
                                                           float* kernel) noexcept
{
    const __m256 weight = _mm256_set1_ps (w);
    int t = 0;
    for (; t + 8 <= width; t += 8)
    {
        const __m256 low = _mm256_loadu_ps (a + t);
        _mm256_storeu_ps (kernel + t,
                          _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (b + t), low), weight, low));
    }
    return t;
}
#endif

// The kernel of input position j: the straight line between the phase rows around it, each tap
// a + (b - a) x w in float, four taps to an SSE operation (rounded twice), or eight to a fused
// multiply-add where the processor has one (wideLerp).
inline void makeKernel (const SincTable& table, double j, float* kernel) noexcept
{
    const auto k = (double)floorFrame (j);
    const double f = (j - k) * 512.0;
    const int m = std::min ((int)f, 511);
    const auto w = (float)(f - m);
    const float* a = table.row (m);
    const float* b = table.row (m + 1);
    const int width = table.width();
    int t = 0;
#if HALVEK_WIDE_DOT
    if (wideDotAvailable())
        t = wideLerp (a, b, w, width, kernel);
#endif
#if defined(__SSE__)
    const __m128 weight = _mm_set1_ps (w);
    for (; t + 4 <= width; t += 4)
    {
        const __m128 low = _mm_loadu_ps (a + t);
        _mm_storeu_ps (kernel + t,
                       _mm_add_ps (low, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (b + t), low), weight)));
    }
#endif
    for (; t < width; ++t)
        kernel[t] = a[t] + (b[t] - a[t]) * w;
}

// One output frame: four running sums, lane k over taps k, k + 4, ...; the tables of the
// qualities are 4 to 64 wide. The result is (lane 0 + lane 1) + (lane 2 + lane 3).
inline float dot (const float* in, const float* kernel, int width) noexcept
{
    int t = 0;
#if defined(__SSE__)
    __m128 lanes = _mm_setzero_ps();
    for (; t + 4 <= width; t += 4)
        lanes = _mm_add_ps (lanes, _mm_mul_ps (_mm_loadu_ps (in + t), _mm_loadu_ps (kernel + t)));
    alignas (16) float sums[4];
    _mm_store_ps (sums, lanes);
#else
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; t + 4 <= width; t += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += in[t + lane] * kernel[t + lane];
#endif
    for (; t < width; ++t)
        sums[0] += in[t] * kernel[t];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

#if defined(__SSE__)
// (a0 + a1, a2 + a3, b0 + b1, b2 + b3), as the SSE3 horizontal add gives it.
inline __m128 pairSums (__m128 a, __m128 b) noexcept
{
    return _mm_add_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)),
                       _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
}

// Four output frames at once, each summed exactly as `dot` sums it: four independent chains of
// running sums, then the lanes of the four frames reduced together into one register. W is the
// width when known at compile time (a multiple of 4), else 0 and `width` gives it.
template <int W>
inline void dotFour (const float* in, const std::int32_t* offsets, const float* const* kernels, int width,
                     float* out) noexcept
{
    const int n = W > 0 ? W : width;
    const float *i0 = in + offsets[0], *i1 = in + offsets[1], *i2 = in + offsets[2], *i3 = in + offsets[3];
    const float *k0 = kernels[0], *k1 = kernels[1], *k2 = kernels[2], *k3 = kernels[3];
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
    for (int t = 0; t < n; t += 4)
    {
        a = _mm_add_ps (a, _mm_mul_ps (_mm_loadu_ps (i0 + t), _mm_loadu_ps (k0 + t)));
        b = _mm_add_ps (b, _mm_mul_ps (_mm_loadu_ps (i1 + t), _mm_loadu_ps (k1 + t)));
        c = _mm_add_ps (c, _mm_mul_ps (_mm_loadu_ps (i2 + t), _mm_loadu_ps (k2 + t)));
        d = _mm_add_ps (d, _mm_mul_ps (_mm_loadu_ps (i3 + t), _mm_loadu_ps (k3 + t)));
    }
    _mm_storeu_ps (out, pairSums (pairSums (a, b), pairSums (c, d)));
}
#endif

#if HALVEK_WIDE_DOT
// The wide form on processors with AVX2 and FMA: eight running sums, lane k over taps k, k + 8, ...
// fused multiply-adds, then the high half added to the low half and those four lanes reduced as
// `dot` reduces its four. Every frame of a table wider than 4 takes this form on such a processor,
// alone or four at a time, so the result never depends on how frames are grouped.
__attribute__ ((target ("avx2,fma"))) inline __m128 half (__m256 x) noexcept
{
    return _mm_add_ps (_mm256_castps256_ps128 (x), _mm256_extractf128_ps (x, 1));
}

__attribute__ ((target ("avx2,fma"))) inline __m128 wideLanes (const float* in, const float* kernel,
                                                               int width) noexcept
{
    __m256 lanes = _mm256_setzero_ps();
    for (int t = 0; t < width; t += 8)
        lanes = _mm256_fmadd_ps (_mm256_loadu_ps (in + t), _mm256_loadu_ps (kernel + t), lanes);
    return half (lanes);
}

__attribute__ ((target ("avx2,fma"))) inline float wideDot (const float* in, const float* kernel,
                                                            int width) noexcept
{
    alignas (16) float sums[4];
    _mm_store_ps (sums, wideLanes (in, kernel, width));
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

template <int W>
__attribute__ ((target ("avx2,fma"))) void wideDotFour (const float* in, const std::int32_t* offsets,
                                                        const float* const* kernels, int width,
                                                        float* out) noexcept
{
    const int n = W > 0 ? W : width;
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps(), c = _mm256_setzero_ps(), d = _mm256_setzero_ps();
    const float *i0 = in + offsets[0], *i1 = in + offsets[1], *i2 = in + offsets[2], *i3 = in + offsets[3];
    const float *k0 = kernels[0], *k1 = kernels[1], *k2 = kernels[2], *k3 = kernels[3];
    for (int t = 0; t < n; t += 8)
    {
        a = _mm256_fmadd_ps (_mm256_loadu_ps (i0 + t), _mm256_loadu_ps (k0 + t), a);
        b = _mm256_fmadd_ps (_mm256_loadu_ps (i1 + t), _mm256_loadu_ps (k1 + t), b);
        c = _mm256_fmadd_ps (_mm256_loadu_ps (i2 + t), _mm256_loadu_ps (k2 + t), c);
        d = _mm256_fmadd_ps (_mm256_loadu_ps (i3 + t), _mm256_loadu_ps (k3 + t), d);
    }
    _mm_storeu_ps (out, pairSums (pairSums (half (a), half (b)), pairSums (half (c), half (d))));
}

// The frames of one channel in the wide form.
template <int W>
__attribute__ ((target ("avx2,fma"))) void wideChannel (const float* in, const std::int32_t* offsets,
                                                        const float* const* kernels, int width, int m,
                                                        float* out) noexcept
{
    int i = 0;
    for (; i + 4 <= m; i += 4)
        wideDotFour<W> (in, offsets + i, kernels + i, width, out + i);
    for (; i < m; ++i)
        out[i] = wideDot (in + offsets[i], kernels[i], width);
}

// The outputs of up to eight frames from their eight running sums each, reduced as wideDotFour
// reduces them ((lower 4 + upper 4), then (x0 + x1) + (x2 + x3)) but all eight frames in one
// transpose. Frames from n on are zero and go unwritten.
__attribute__ ((target ("avx2,fma"))) inline void finishEight (float (*lanes)[8], int n, float* out) noexcept
{
    for (int f = n; f < 8; ++f)
        _mm256_store_ps (lanes[f], _mm256_setzero_ps());
    __m256 halves[4]; // frame 2k's four sums in the lower 128 bits of halves[k], 2k + 1's above
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
    {
        const __m256 x = _mm256_load_ps (lanes[2 * k]), y = _mm256_load_ps (lanes[2 * k + 1]);
        halves[k] = _mm256_add_ps (_mm256_permute2f128_ps (x, y, 0x20), _mm256_permute2f128_ps (x, y, 0x31));
    }
    const auto pairs = [](__m256 a, __m256 b) __attribute__ ((target ("avx2,fma")))
    {
        return _mm256_add_ps (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)),
                              _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    };
    // Frames 0, 2, 4 and 6 in the lower 128 bits, 1, 3, 5 and 7 above, put back in frame order.
    const __m256 sums =
        _mm256_permutevar8x32_ps (pairs (pairs (halves[0], halves[1]), pairs (halves[2], halves[3])),
                                  _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7));
    if (n == 8)
    {
        _mm256_storeu_ps (out, sums);
        return;
    }
    alignas (32) float all[8];
    _mm256_store_ps (all, sums);
    std::memcpy (out, all, (std::size_t)n * sizeof (float));
}

// The rows of one read (a channel of a source each) whose first `m` frames of a run are inside
// their samples, in the wide form with the kernels never stored: per frame and per eight taps the
// kernel chunk is made in a register (the same a + (b - a) x w as wideLerp, the one fused
// multiply-add written out: this file is built without contraction) and multiplied into every row
// of the group, so a chunk is loaded and blended once for up to G rows. Each row keeps the eight
// running sums of wideLanes, and eight frames' sums are reduced together as wideDotFour reduces
// four (finishEight), so every output equals the kernel-table form's to the bit.
template <int W, int G>
__attribute__ ((target ("avx2,fma"))) void
wideGroup (const float* taps, const std::int32_t* phases, const float* weights, const std::int32_t* offsets,
           int m, const float* const* ins, float* const* outs) noexcept
{
    constexpr int run = 16;
    alignas (32) float lanesOf[G][run][8];
    for (int i = 0; i < m; ++i)
    {
        const float* a = taps + (std::size_t)phases[i] * W; // row phase; row phase + 1 follows it
        const __m256 weight = _mm256_set1_ps (weights[i]);
        const std::int32_t offset = offsets[i];
        __m256 lanes[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            lanes[g] = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int t = 0; t < W; t += 8)
        {
            const __m256 low = _mm256_loadu_ps (a + t);
            const __m256 kernel =
                _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (a + W + t), low), weight, low);
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                lanes[g] = _mm256_fmadd_ps (_mm256_loadu_ps (ins[g] + offset + t), kernel, lanes[g]);
        }
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            _mm256_store_ps (lanesOf[g][i], lanes[g]);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < m; i += 8)
            finishEight (lanesOf[g] + i, std::min (8, m - i), outs[g] + i);
}

// The input offsets (from frame q), phase rows and weights of frames g0 .. g0 + m of a run (m up
// to 16; the arrays are filled to the next multiple of four), four frames to an operation with
// the same double operations as makeKernel and interpolate: j = g x speed + position, its floor k,
// f = (j - k) x 512, the row min(trunc f, 511) and the weight f - row rounded to float.
__attribute__ ((target ("avx2,fma"))) void wideSetup (double position, double speed, std::int64_t q, int g0,
                                                      int m, std::int32_t* offsets, std::int32_t* phases,
                                                      float* weights) noexcept
{
    const __m256d step = _mm256_set1_pd (speed), start = _mm256_set1_pd (position);
    const __m256d first = _mm256_set1_pd ((double)q), rows = _mm256_set1_pd (512.0);
    const __m128i lastRow = _mm_set1_epi32 (511);
    for (int i = 0; i < m; i += 4)
    {
        const __m128i g = _mm_add_epi32 (_mm_set1_epi32 (g0 + i), _mm_setr_epi32 (0, 1, 2, 3));
        const __m256d j = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (g), step), start);
        const __m256d k = _mm256_floor_pd (j);
        _mm_store_si128 (reinterpret_cast<__m128i*> (offsets + i),
                         _mm256_cvttpd_epi32 (_mm256_sub_pd (k, first)));
        const __m256d f = _mm256_mul_pd (_mm256_sub_pd (j, k), rows);
        const __m128i phase = _mm_min_epi32 (_mm256_cvttpd_epi32 (f), lastRow);
        _mm_store_si128 (reinterpret_cast<__m128i*> (phases + i), phase);
        _mm_store_ps (weights + i, _mm256_cvtpd_ps (_mm256_sub_pd (f, _mm256_cvtepi32_pd (phase))));
    }
}

// The group kernel for 1 to 8 rows, one instance per row count; any other count takes the 8-row one.
template <int W, int... Rows> constexpr auto wideGroupsFor (std::integer_sequence<int, Rows...>) noexcept
{
    return std::array{&wideGroup<W, Rows + 1>...};
}

template <int W>
void wideRows (const float* taps, const std::int32_t* phases, const float* weights,
               const std::int32_t* offsets, int m, const float* const* ins, float* const* outs,
               int rows) noexcept
{
    static constexpr auto groups = wideGroupsFor<W> (std::make_integer_sequence<int, 8>{});
    groups[rows >= 1 && rows <= 8 ? (std::size_t)rows - 1 : 7](taps, phases, weights, offsets, m, ins, outs);
}
#endif

// One cursor's part of an interpolating read: its input rows (channel c's at rows + c x span),
// its frames inside the sample and its outputs.
struct Source
{
    const float* rows = nullptr;
    std::int64_t span = 0; // floats from one channel's row to the next
    int channels = 0;
    int valid = 0;
    float* const* outputs = nullptr;
};

// Frames [0, valid) of every channel of every source (all at one position, speed and table), in
// runs of `run` frames: the run's input offsets and kernels are found once for all the sources
// (kernels from the shared cache, else made here and kept in the first level cache while every
// source uses them), then each channel's frames are computed four at a time. No per-sample branch
// inside a run.
#if HALVEK_WIDE_DOT
int rowCount (const Source* sources, int sourceCount) noexcept
{
    int rows = 0;
    for (int s = 0; s < sourceCount; ++s)
        rows += sources[s].channels;
    return rows;
}

// Frames [0, valid) of every channel of every source in the wide form, without kernels in memory:
// a run's offsets, phase rows and weights are found once, then the rows that have the same number
// of frames inside their samples in the run go through wideGroup up to eight at a time.
template <int W>
void interpolateWide (const SincTable& table, double position, double speed, std::int64_t q,
                      const Source* sources, int sourceCount) noexcept
{
    constexpr int run = 16;
    constexpr int maxRows = 2 * maxReadsTogether;
    const float* ins[maxRows];
    float* outs[maxRows];
    int valids[maxRows];
    int rows = 0, valid = 0;
    for (int s = 0; s < sourceCount; ++s)
        for (int c = 0; c < sources[s].channels && sources[s].valid > 0 && rows < maxRows; ++c)
        {
            ins[rows] = sources[s].rows + (std::size_t)c * (std::size_t)sources[s].span;
            outs[rows] = sources[s].outputs[c];
            valids[rows++] = sources[s].valid;
            valid = std::max (valid, sources[s].valid);
        }
    alignas (16) std::int32_t offsets[run];
    alignas (16) std::int32_t phases[run];
    alignas (16) float weights[run];
    const float* groupIns[8];
    float* groupOuts[8];
    for (int g0 = 0; g0 < valid; g0 += run)
    {
        const int m = std::min (run, valid - g0);
        wideSetup (position, speed, q, g0, m, offsets, phases, weights);
        for (int r = 0; r < rows;)
        {
            const int frames = std::min (m, valids[r] - g0);
            int n = 0;
            for (; r < rows && n < 8 && std::min (m, valids[r] - g0) == frames; ++r, ++n)
            {
                groupIns[n] = ins[r];
                groupOuts[n] = outs[r] + g0;
            }
            if (frames > 0)
                wideRows<W> (table.taps.data(), phases, weights, offsets, frames, groupIns, groupOuts, n);
        }
    }
}

// Frames [0, valid) of every channel of every source in the 512-bit form (rows laid out by
// gatherRows, kernels never stored): a run's offsets, phase rows and weights are found once, then
// the rows that have the same number of frames inside their samples in the run go through
// avx512Rows together.
template <int W>
void interpolate512 (const SincTable& table, double position, double speed, std::int64_t q,
                     const Source* sources, int sourceCount) noexcept
{
    constexpr int run = 16, most = 8;
    int valid = 0;
    for (int s = 0; s < sourceCount; ++s)
        valid = std::max (valid, sources[s].valid);
    alignas (16) std::int32_t offsets[run];
    alignas (16) std::int32_t phases[run];
    alignas (16) float weights[run];
    const float* ins[most];
    float* outs[most];
    for (int g0 = 0; g0 < valid; g0 += run)
    {
        const int m = std::min (run, valid - g0);
        wideSetup (position, speed, q, g0, m, offsets, phases, weights);
        int n = 0, frames = 0;
        const auto flush = [&]
        {
            if (n > 0 && frames > 0)
                avx512Rows (W, table.taps.data(), phases, weights, offsets, frames, ins, outs, n);
            n = 0;
        };
        for (int s = 0; s < sourceCount; ++s)
        {
            const Source& source = sources[s];
            const int f = std::min (m, source.valid - g0);
            if (source.channels < 1 || f <= 0)
                continue;
            for (int c = 0; c < source.channels; ++c)
            {
                if (n == most || (n > 0 && f != frames))
                    flush();
                frames = f;
                ins[n] = source.rows + (std::size_t)c * (std::size_t)source.span;
                outs[n++] = source.outputs[c] + g0;
            }
        }
        flush();
    }
}
#endif

template <int W>
void interpolate (const SincTable& table, double position, double speed, std::int64_t q,
                  const Source* sources, int sourceCount, const float* cached) noexcept
{
#if HALVEK_WIDE_DOT
    if constexpr (W > 0 && W % 16 == 0)
        if (avx512Reads (W))
        {
            interpolate512<W> (table, position, speed, q, sources, sourceCount);
            return;
        }
    if constexpr (W > 0 && W % 8 == 0)
        if (cached == nullptr && wideDotAvailable() &&
            rowCount (sources, sourceCount) <= 2 * maxReadsTogether)
        {
            interpolateWide<W> (table, position, speed, q, sources, sourceCount);
            return;
        }
#endif
    constexpr int run = 16;
    const int width = W > 0 ? W : table.width();
#if HALVEK_WIDE_DOT
    const bool wide = width % 8 == 0 && wideDotAvailable();
#endif
    int valid = 0;
    for (int s = 0; s < sourceCount; ++s)
        valid = std::max (valid, sources[s].valid);
    std::int32_t offsets[run];
    const float* kernels[run];
    alignas (64) float local[run * 64];
    for (int g0 = 0; g0 < valid; g0 += run)
    {
        const int m = std::min (run, valid - g0);
        for (int i = 0; i < m; ++i)
        {
            const double j = (g0 + i) * speed + position;
            offsets[i] = (std::int32_t) (floorFrame (j) - q);
            if (cached != nullptr)
                kernels[i] = cached + (std::size_t) (g0 + i) * (std::size_t)width;
            else
            {
                makeKernel (table, j, local + i * width);
                kernels[i] = local + i * width;
            }
        }
        for (int s = 0; s < sourceCount; ++s)
        {
            const Source& source = sources[s];
            const int frames = std::min (m, source.valid - g0);
            for (int c = 0; c < source.channels && frames > 0; ++c)
            {
                const float* in = source.rows + (std::size_t)c * (std::size_t)source.span;
                float* out = source.outputs[c] + g0;
#if HALVEK_WIDE_DOT
                if (wide)
                {
                    wideChannel<W> (in, offsets, kernels, width, frames, out);
                    continue;
                }
#endif
                int i = 0;
#if defined(__SSE__)
                if (width % 4 == 0)
                    for (; i + 4 <= frames; i += 4)
                        dotFour<W> (in, offsets + i, kernels + i, width, out + i);
#endif
                for (; i < frames; ++i)
                    out[i] = dot (in + offsets[i], kernels[i], width);
            }
        }
    }
}

void interpolateAny (const SincTable& table, double position, double speed, std::int64_t q,
                     const Source* sources, int sourceCount, const float* cached) noexcept
{
    switch (table.width())
    {
    case 4:
        interpolate<4> (table, position, speed, q, sources, sourceCount, cached);
        break;
    case 16:
        interpolate<16> (table, position, speed, q, sources, sourceCount, cached);
        break;
    case 32:
        interpolate<32> (table, position, speed, q, sources, sourceCount, cached);
        break;
    case 64:
        interpolate<64> (table, position, speed, q, sources, sourceCount, cached);
        break;
    default:
        interpolate<0> (table, position, speed, q, sources, sourceCount, cached);
    }
}

// Floats between the starts of two channels' rows of an interpolating read through `table` whose
// rows are `span` frames long: for the 512-bit form the row, the floats before its frame 0 on its
// 64-byte line and the readable tail, else the row alone.
std::int64_t rowStride (const SincTable& table, std::int64_t span) noexcept
{
    return avx512Reads (table.width()) ? (span + 15 + rowTail + 15) / 16 * 16 : span;
}

// The input rows of an interpolating read of `count` frames: frames q - h + 1 to the last tap of
// the last output frame, per channel, `rowStride` apart. For the 512-bit form each row starts at
// float (q - h + 1) & 15 of a 64-byte line (so a row's position within its lines follows its
// frames, wherever the scratch lies), the floats around it cleared. Only the frames outside the
// sample are cleared, the rest is written by the gather. Sets `span` to the rows' length and
// returns the first row.
float* gatherRows (const SampleCursor& cursor, const SincTable& table, int count, float* scratch,
                   std::int64_t& span) noexcept
{
    const int v = table.halfWidth;
    const auto q = (std::int64_t)std::floor (cursor.position);
    const std::int64_t first = q - v + 1;
    const std::int64_t last = (std::int64_t)std::floor ((count - 1) * cursor.speed + cursor.position) + v;
    span = last - first + 1;
    const std::int64_t stride = rowStride (table, span);
    const bool lined = stride != span;
    const auto lead = lined ? (std::size_t) (first & 15) : 0;
    const auto line = lined ? (reinterpret_cast<std::uintptr_t> (scratch) + 63) & ~(std::uintptr_t)63
                            : reinterpret_cast<std::uintptr_t> (scratch);
    float* const rows = reinterpret_cast<float*> (line) + lead;
    const std::int64_t inFrom = std::max<std::int64_t> (first, 0);
    const std::int64_t inTo = std::min<std::int64_t> (cursor.sample->frames - 1, last);
    for (int c = 0; c < (int)cursor.sample->channels.size(); ++c)
    {
        float* row = rows + (std::size_t)c * (std::size_t)stride;
        if (lined)
        {
            std::memset (row - lead, 0, lead * sizeof (float));
            std::memset (row + span, 0, (std::size_t) (stride - span - (std::int64_t)lead) * sizeof (float));
        }
        if (inFrom <= inTo)
        {
            std::memset (row, 0, (std::size_t) (inFrom - first) * sizeof (float));
            gather (cursor, c, inFrom, (int)(inTo - inFrom + 1), row + (inFrom - first));
            std::memset (row + (inTo - first + 1), 0, (std::size_t) (last - inTo) * sizeof (float));
        }
        else
            std::memset (row, 0, (std::size_t)span * sizeof (float));
    }
    return rows;
}

// The leading output frames inside the sample: g x speed + position below its frame count.
int framesInside (const SampleCursor& cursor, int count) noexcept
{
    const double position = cursor.position, speed = cursor.speed, frames = cursor.sample->frames;
    int valid =
        speed > 0.0 ? (int)std::clamp (std::ceil ((frames - position) / speed), 0.0, (double)count) : count;
    while (valid < count && valid * speed + position < frames)
        ++valid;
    while (valid > 0 && (valid - 1) * speed + position >= frames)
        --valid;
    return valid;
}

// Clears the outputs past the sample's end, advances the cursor and frees the stream behind it.
void finishInterpolated (SampleCursor& cursor, const Source& source, int count, int halfWidth) noexcept
{
    for (int c = 0; c < source.channels; ++c)
        std::memset (source.outputs[c] + source.valid, 0,
                     (std::size_t) (count - source.valid) * sizeof (float));
    cursor.position += count * cursor.speed;
    if (cursor.stream != nullptr)
        cursor.stream->consumedUpTo ((std::int64_t)std::floor (cursor.position) - halfWidth + 1);
}

// A cursor without a table interpolates with the cubic weights, which the engine builds before
// any audio thread can read.
const SincTable& tableOf (const SampleCursor& cursor) noexcept
{
    return cursor.table != nullptr ? *cursor.table : CubicWeights();
}

bool interpolates (const SampleCursor& cursor) noexcept
{
    return !(cursor.speed == 1.0 && cursor.position == std::floor (cursor.position));
}
} // namespace

void allowWideReads ([[maybe_unused]] bool allowed) noexcept
{
#if HALVEK_WIDE_DOT
    wideAllowed.store (allowed, std::memory_order_relaxed);
#endif
}

std::int64_t resampleScratchFloats (const SampleCursor& cursor, std::int32_t count)
{
    if (cursor.sample == nullptr || count <= 0)
        return 0;
    const SincTable& table = tableOf (cursor);
    const auto span = (std::int64_t)std::floor ((count - 1) * cursor.speed + cursor.position) -
                      (std::int64_t)std::floor (cursor.position) + 2 * table.halfWidth;
    const std::int64_t stride = rowStride (table, span);
    return (std::int64_t)cursor.sample->channels.size() * stride + (stride != span ? 16 : 0); // 16: to a line
}

std::int32_t renderResampled (SampleCursor& cursor, float* const* outputs, std::int32_t count, float* scratch,
                              KernelCache* cache) noexcept
{
    if (cursor.sample == nullptr)
        return 0;
    const auto& sample = *cursor.sample;
    const int frames = sample.frames;
    const int channels = (int)sample.channels.size();
    if (count <= 0)
        return 0;
    if (cursor.position >= (double)frames)
    {
        for (int c = 0; c < channels; ++c)
            std::memset (outputs[c], 0, (std::size_t)count * sizeof (float));
        return 0;
    }

    if (cursor.speed == 1.0 && cursor.position == std::floor (cursor.position))
    {
        const auto p = (std::int64_t)cursor.position;
        const int avail = (int)std::min<std::int64_t> (frames - p, count);
        // Frames before the start (a cursor placed early) read as silence.
        const int lead = (int)std::clamp<std::int64_t> (-p, 0, avail);
        for (int c = 0; c < channels; ++c)
        {
            std::memset (outputs[c], 0, (std::size_t)lead * sizeof (float));
            gather (cursor, c, p + lead, avail - lead, outputs[c] + lead);
            std::memset (outputs[c] + avail, 0, (std::size_t) (count - avail) * sizeof (float));
        }
        cursor.position += count;
        if (cursor.stream != nullptr)
            cursor.stream->consumedUpTo ((std::int64_t)cursor.position);
        return avail;
    }

    const SincTable& table = tableOf (cursor);
    const int width = table.width();
    const double position = cursor.position, speed = cursor.speed;
    Source source;
    std::int64_t span = 0;
    source.rows = gatherRows (cursor, table, count, scratch, span);
    source.span = rowStride (table, span);
    source.channels = channels;
    source.valid = framesInside (cursor, count);
    source.outputs = outputs;

    // The 512-bit form makes every kernel in registers: a stored one would go unread.
    const bool cached =
        cache != nullptr && cache->capacity >= count && cache->kernels != nullptr && !avx512Reads (width);
    if (cached && !(cache->position == position && cache->speed == speed && cache->table == &table &&
                    cache->count >= count))
    {
        for (int i = 0; i < count; ++i)
            makeKernel (table, i * speed + position, cache->kernels + (std::size_t)i * (std::size_t)width);
        cache->position = position;
        cache->speed = speed;
        cache->table = &table;
        cache->count = count;
    }
    interpolateAny (table, position, speed, (std::int64_t)std::floor (position), &source, 1,
                    cached ? cache->kernels : nullptr);
    finishInterpolated (cursor, source, count, table.halfWidth);
    return source.valid;
}

bool readsTogether (const SampleCursor& a, const SampleCursor& b) noexcept
{
    const auto readable = [] (const SampleCursor& c)
    {
        return c.sample != nullptr && c.sample->channels.size() <= 2 &&
               c.position < (double)c.sample->frames && interpolates (c);
    };
    return readable (a) && readable (b) && &tableOf (a) == &tableOf (b) && a.position == b.position &&
           a.speed == b.speed;
}

void renderResampledTogether (ResampledRead* reads, int readCount, std::int32_t count,
                              float* scratch) noexcept
{
    if (readCount <= 0 || count <= 0)
        return;
    std::array<Source, maxReadsTogether> sources;
    readCount = std::min (readCount, maxReadsTogether);
    const SincTable& table = tableOf (*reads[0].cursor);
    for (int r = 0; r < readCount; ++r)
    {
        auto& source = sources[(std::size_t)r];
        const SampleCursor& cursor = *reads[r].cursor;
        source.outputs = reads[r].outputs;
        reads[r].produced = 0;
        if (cursor.sample == nullptr)
            continue;
        source.channels = (int)cursor.sample->channels.size();
        if (cursor.position >= (double)cursor.sample->frames)
            continue; // silence, and the cursor stays, as reading it alone leaves it
        std::int64_t span = 0;
        source.rows = gatherRows (cursor, table, count, scratch, span);
        source.span = rowStride (table, span);
        source.valid = framesInside (cursor, count);
        scratch += resampleScratchFloats (cursor, count);
    }
    const double position = reads[0].cursor->position;
    interpolateAny (table, position, reads[0].cursor->speed, (std::int64_t)std::floor (position),
                    sources.data(), readCount, nullptr);
    for (int r = 0; r < readCount; ++r)
    {
        const auto& source = sources[(std::size_t)r];
        if (source.rows != nullptr)
            finishInterpolated (*reads[r].cursor, source, count, table.halfWidth);
        else
            for (int c = 0; c < source.channels; ++c)
                std::memset (source.outputs[c], 0, (std::size_t)count * sizeof (float));
        reads[r].produced = source.valid;
    }
}
} // namespace halvek::sampler
