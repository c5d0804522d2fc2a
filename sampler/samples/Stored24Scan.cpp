// Integer scans of stored 24-bit PCM.
#include "sampler/samples/Stored24Scan.h"

#include "sampler/dsp/CpuFeatures.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__)
#include "sampler/samples/Stored24Wide.h"
// Scans packed 24-bit samples for their largest magnitude or for the last one above a limit. The
// public functions choose at run time between an AVX2 kernel, built only for x86-64, and a plain
// loop with the same result. The AVX2 kernels pass the samples near the end of the run, where a
// wide load would read too far, to the plain loops.
#define HALVEK_STORED24_AVX2 1
#endif

namespace halvek::sampler
{
namespace
{
std::int32_t largestPlain (const std::uint8_t* in, int step, int count) noexcept
{
    std::int32_t largest = 0;
    // The lowest 24-bit value is -8388608, so std::abs cannot overflow.
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (stored24At (in + (std::size_t) i * (std::size_t) step)));
    return largest;
}

int lastAbovePlain (const std::uint8_t* in, int count, std::int32_t limit) noexcept
{
    for (int i = count - 1; i >= 0; --i)
        if (std::abs (stored24At (in + 3 * (std::size_t) i)) > limit)
            return i;
    return -1;
}

#if HALVEK_STORED24_AVX2
__attribute__ ((target ("avx2"))) std::int32_t largestAvx2 (const std::uint8_t* in, int count) noexcept
{
    __m256i largest = _mm256_setzero_si256();
    int i = 0;
    // With count 20, steps run at 0 and 8; at 16 only 4 samples remain, and largestPlain takes
    // those.
    for (; i + wide24::reach <= count; i += 8)
        largest = _mm256_max_epi32 (largest, _mm256_abs_epi32 (wide24::load8 (in + 3 * (std::size_t) i)));
    alignas (32) std::int32_t lanes[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes), largest);
    return std::max (*std::max_element (lanes, lanes + 8), largestPlain (in + 3 * (std::size_t) i, 3, count - i));
}

__attribute__ ((target ("avx2"))) int lastAboveAvx2 (const std::uint8_t* in, int count, std::int32_t limit) noexcept
{
    // Steps cover [0, wideEnd); the samples after them, which a step's 28-byte load cannot reach
    // without reading past the run, go first, one by one.
    const int steps = count >= wide24::reach ? (count - wide24::reach) / 8 + 1 : 0;
    // With count 20, steps is (20 - 10) / 8 + 1 = 2 and wideEnd is 16, so samples 16 to 19 are
    // scanned first.
    const int wideEnd = steps * 8;
    if (const int last = lastAbovePlain (in + 3 * (std::size_t) wideEnd, count - wideEnd, limit); last >= 0)
        return wideEnd + last;
    const __m256i bound = _mm256_set1_epi32 (limit);
    for (int i = wideEnd - 8; i >= 0; i -= 8)
    {
        const __m256i above = _mm256_cmpgt_epi32 (_mm256_abs_epi32 (wide24::load8 (in + 3 * (std::size_t) i)), bound);
        // Bit j stands for sample i + j, so the highest set bit is the last match: mask 0b00100100
        // has 26 leading zeros and gives i + 5. Zero is excluded first because __builtin_clz is
        // undefined for it.
        if (const int mask = _mm256_movemask_ps (_mm256_castsi256_ps (above)); mask != 0)
            return i + 31 - __builtin_clz ((unsigned) mask);
    }
    return -1;
}
#endif
} // namespace

std::int32_t largestMagnitude24 (const std::uint8_t* in, int step, int count) noexcept
{
#if HALVEK_STORED24_AVX2
    // The wide load needs samples 3 bytes apart, so one channel of interleaved stereo, with step
    // 6, takes the plain loop.
    if (step == 3 && cpuFeatures().avx2)
        return largestAvx2 (in, count);
#endif
    return largestPlain (in, step, count);
}

int lastAbove24 (const std::uint8_t* in, int count, std::int32_t limit) noexcept
{
#if HALVEK_STORED24_AVX2
    if (cpuFeatures().avx2)
        return lastAboveAvx2 (in, count, limit);
#endif
    return lastAbovePlain (in, count, limit);
}
} // namespace halvek::sampler
