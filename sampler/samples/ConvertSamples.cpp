// Conversion of float samples into head storage.
#include "sampler/samples/ConvertSamples.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/samples/Stored24Scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include "sampler/samples/Stored24Wide.h"
#define HALVEK_STORED24_AVX2 1
#endif

namespace halvek::sampler
{
namespace
{
// std::lround of x / scale limited to +-limit, for finite x, without a library call: the quotient
// is limited first (the same result), truncated, and moved one away from zero when the part cut
// off is at least a half. The part cut off is exact below 2^23, and beyond it x / scale is whole.
inline std::int32_t roundedLevel (float x, float scale, float limit) noexcept
{
    const float y = std::clamp (x / scale, -limit, limit);
    const auto t = (std::int32_t) y;
    const float cut = y - (float) t;
    return t + (cut >= 0.5f ? 1 : 0) - (cut <= -0.5f ? 1 : 0);
}

constexpr int runLength = 256;

float peakOf (const float* samples, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

void levels24Plain (const std::uint8_t* in, int step, int n, float scale, std::uint8_t* out) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto v = roundedLevel ((float) stored24At (in + (std::size_t) i * (std::size_t) step) * stored24Unit, scale, 8388607.0f);
        out[3 * i] = (std::uint8_t) v;
        out[3 * i + 1] = (std::uint8_t) (v >> 8);
        out[3 * i + 2] = (std::uint8_t) (v >> 16);
    }
}

#if HALVEK_STORED24_AVX2
// The plain loop's arithmetic lane by lane: the same float product, quotient, limits, truncation
// and half-way test (no fused multiply-add is possible in it), so the same levels.
__attribute__ ((target ("avx2"))) void levels24Avx2 (const std::uint8_t* in, int n, float scale, std::uint8_t* out) noexcept
{
    const __m256 unit = _mm256_set1_ps (stored24Unit), divisor = _mm256_set1_ps (scale);
    const __m256 upper = _mm256_set1_ps (8388607.0f), lower = _mm256_set1_ps (-8388607.0f);
    const __m256 half = _mm256_set1_ps (0.5f), minusHalf = _mm256_set1_ps (-0.5f);
    // Bytes 0-2 of each lane, packed to the front of each half.
    const __m256i pack = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                           10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + wide24::reach <= n; i += 8)
    {
        const __m256 x = _mm256_mul_ps (_mm256_cvtepi32_ps (wide24::load8 (in + 3 * i)), unit);
        const __m256 y = _mm256_min_ps (_mm256_max_ps (_mm256_div_ps (x, divisor), lower), upper);
        const __m256i t = _mm256_cvttps_epi32 (y);
        const __m256 cut = _mm256_sub_ps (y, _mm256_cvtepi32_ps (t));
        // Comparison masks are -1 where true: subtracting the upper one adds 1.
        const __m256i up = _mm256_castps_si256 (_mm256_cmp_ps (cut, half, _CMP_GE_OQ));
        const __m256i down = _mm256_castps_si256 (_mm256_cmp_ps (cut, minusHalf, _CMP_LE_OQ));
        const __m256i levels = _mm256_shuffle_epi8 (_mm256_add_epi32 (_mm256_sub_epi32 (t, up), down), pack);
        // The second half's 16-byte store overwrites the first's 4 spare bytes and stays inside
        // the run, which has at least 2 more samples.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * i), _mm256_castsi256_si128 (levels));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * i + 12), _mm256_extracti128_si256 (levels, 1));
    }
    levels24Plain (in + 3 * i, 3, n - i, scale, out + 3 * i);
}
#endif
} // namespace

void convertStored24 (SampleData::Channel& channel, const std::uint8_t* stored, int step, int n, void* destination)
{
    n = std::max (n, 0);
    channel.format = SampleData::int24Format;
    channel.frames = n;
    auto* out = static_cast<std::uint8_t*> (destination);
    if (out == nullptr)
    {
        channel.packed24.resize ((std::size_t) n * 3);
        out = channel.packed24.data();
    }
    channel.data = destination;
    // The peak of the float values, as convertSamples finds it.
    const float peak = (float) largestMagnitude24 (stored, step, n) * stored24Unit;
    channel.scale = peak > 0.0f ? peak / 8388607.0f : 1.0f;
#if HALVEK_STORED24_AVX2
    if (step == 3 && cpuFeatures().avx2)
    {
        levels24Avx2 (stored, n, channel.scale, out);
        return;
    }
#endif
    levels24Plain (stored, step, n, channel.scale, out);
}

void convertSamples (SampleData::Channel& channel, const float* samples, int n, int format, void* destination)
{
    n = std::max (n, 0);
    channel.format = format;
    channel.frames = n;
    channel.scale = 1.0f;
    const float peak = peakOf (samples, n);

    if (format == SampleData::int24Format)
    {
        channel.scale = peak > 0.0f ? peak / 8388607.0f : 1.0f;
        auto* out = static_cast<std::uint8_t*> (destination);
        if (out == nullptr)
        {
            channel.packed24.resize ((std::size_t) n * 3);
            out = channel.packed24.data();
        }
        // Levels of a run first (a loop that vectorises), then their three bytes each.
        std::int32_t levels[runLength];
        for (int from = 0; from < n; from += runLength)
        {
            const int count = std::min (runLength, n - from);
            for (int i = 0; i < count; ++i)
                levels[i] = roundedLevel (samples[from + i], channel.scale, 8388607.0f);
            for (int i = 0; i < count; ++i)
            {
                const auto v = levels[i];
                out[3 * (from + i)] = (std::uint8_t) v;
                out[3 * (from + i) + 1] = (std::uint8_t) (v >> 8);
                out[3 * (from + i) + 2] = (std::uint8_t) (v >> 16);
            }
        }
        channel.data = destination;
    }
    else if (format == SampleData::int16Format)
    {
        channel.scale = peak > 0.0f ? peak / 32767.0f : 1.0f;
        auto* out = static_cast<std::int16_t*> (destination);
        if (out == nullptr)
        {
            channel.shorts.resize ((std::size_t) n);
            out = channel.shorts.data();
        }
        for (int i = 0; i < n; ++i)
            out[i] = (std::int16_t) roundedLevel (samples[i], channel.scale, 32767.0f);
        channel.data = destination;
    }
    else
    {
        channel.format = SampleData::floatFormat;
        if (destination != nullptr)
            std::memcpy (destination, samples, (std::size_t) n * sizeof (float));
        else
            channel.floats.assign (samples, samples + n);
        channel.data = destination;
    }
}
} // namespace halvek::sampler
