// Packed 24-bit conversion: four samples per step (eight with AVX2, sixteen with AVX-512's byte
// permute) through a byte shuffle (SSSE3) that moves each sample's three bytes to the top of a
// 32-bit lane, an arithmetic shift that sign-extends them, and the same int-to-float conversion
// and multiply as the plain loop.
#include "sampler/samples/Packed24.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/samples/Stored24.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include "sampler/samples/Stored24Wide.h"
#include <immintrin.h>
#define HALVEK_PACKED24_SSSE3 1
#endif

namespace halvek::sampler
{
void convertPacked24Plain (const std::uint8_t* in, int count, float scale, float* out) noexcept
{
    for (int i = 0; i < count; ++i, in += 3)
        out[i] = (float)stored24At (in) * scale;
}

#if HALVEK_PACKED24_SSSE3
namespace
{
__attribute__ ((target ("ssse3"))) void convertSsse3 (const std::uint8_t* in, int count, float scale,
                                                      float* out) noexcept
{
    // Byte j of lane k takes input byte 3k + j - 1; byte 0 of every lane is cleared (-1).
    const __m128i order = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128 gain = _mm_set1_ps (scale);
    int i = 0;
    // A step loads 16 bytes for 12: it stops while 4 more bytes still belong to the run.
    for (; i + 6 <= count; i += 4)
    {
        const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 3 * i));
        const __m128i words = _mm_srai_epi32 (_mm_shuffle_epi8 (bytes, order), 8);
        _mm_storeu_ps (out + i, _mm_mul_ps (_mm_cvtepi32_ps (words), gain));
    }
    convertPacked24Plain (in + 3 * i, count - i, scale, out + i);
}

// Eight samples per step: the same shuffle in each 128-bit half of an AVX2 register, the halves
// loaded from 12 bytes apart; the rest through the four-sample steps.
__attribute__ ((target ("avx2"))) void convertAvx2 (const std::uint8_t* in, int count, float scale,
                                                    float* out) noexcept
{
    const __m256 gain = _mm256_set1_ps (scale);
    int i = 0;
    for (; i + wide24::reach <= count; i += 8)
        _mm256_storeu_ps (out + i, _mm256_mul_ps (_mm256_cvtepi32_ps (wide24::load8 (in + 3 * i)), gain));
    convertSsse3 (in + 3 * i, count - i, scale, out + i);
}

// Byte j of lane k takes input byte 3k + j - 1 (byte 0 is cleared by the permute's mask).
constexpr auto permuteOrder = [] {
    std::array<std::uint8_t, 64> order{};
    for (int k = 0; k < 16; ++k)
        for (int j = 1; j < 4; ++j)
            order[(std::size_t) (4 * k + j)] = (std::uint8_t) (3 * k + j - 1);
    return order;
}();

// Sixteen samples per step: one byte permute of a 64-byte load puts every sample's three bytes at
// the top of its lane and clears the lowest byte; the rest through the eight-sample steps.
__attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) void convertAvx512 (const std::uint8_t* in, int count,
                                                                           float scale, float* out) noexcept
{
    const __m512i index = _mm512_loadu_si512 (permuteOrder.data());
    const __mmask64 upperBytes = 0xEEEEEEEEEEEEEEEEull;
    const __m512 gain = _mm512_set1_ps (scale);
    int i = 0;
    // A step loads 64 bytes for 48: it runs only where 22 samples from its start belong to the run.
    for (; i + 22 <= count; i += 16)
    {
        const __m512i bytes = _mm512_loadu_si512 (in + 3 * i);
        const __m512i words = _mm512_srai_epi32 (_mm512_maskz_permutexvar_epi8 (upperBytes, index, bytes), 8);
        _mm512_storeu_ps (out + i, _mm512_mul_ps (_mm512_cvtepi32_ps (words), gain));
    }
    convertAvx2 (in + 3 * i, count - i, scale, out + i);
}

bool hasAvx512() noexcept
{
    return cpuFeatures().avx512vbmi;
}

bool hasSsse3() noexcept
{
    return cpuFeatures().ssse3;
}

bool hasAvx2() noexcept
{
    return cpuFeatures().avx2;
}
} // namespace
#endif

void convertPacked24 (const std::uint8_t* in, int count, float scale, float* out) noexcept
{
#if HALVEK_PACKED24_SSSE3
    if (hasAvx512())
    {
        convertAvx512 (in, count, scale, out);
        return;
    }
    if (hasAvx2())
    {
        convertAvx2 (in, count, scale, out);
        return;
    }
    if (hasSsse3())
    {
        convertSsse3 (in, count, scale, out);
        return;
    }
#endif
    convertPacked24Plain (in, count, scale, out);
}

bool packed24Vectorised() noexcept
{
#if HALVEK_PACKED24_SSSE3
    return hasSsse3();
#else
    return false;
#endif
}
} // namespace halvek::sampler
