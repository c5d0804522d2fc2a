// The AVX2 load of eight packed 24-bit samples, shared by the kernels that read stored 24-bit PCM.
// Include only from code compiled for x86-64; callers are functions with the "avx2" target.
#pragma once

#include <cstdint>
#include <immintrin.h>

namespace halvek::sampler::wide24
{
// A load reads 28 bytes for its 24: it may run only where `reach` samples from its start belong
// to the run.
constexpr int reach = 10;

// Each 128-bit half takes 12 bytes through a shuffle that puts a sample's three bytes at the top
// of its lane; an arithmetic shift sign-extends them.
__attribute__ ((target ("avx2"))) inline __m256i load8 (const std::uint8_t* in) noexcept
{
    const __m256i order = _mm256_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                            5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256i bytes = _mm256_loadu2_m128i (reinterpret_cast<const __m128i*> (in + 12), reinterpret_cast<const __m128i*> (in));
    return _mm256_srai_epi32 (_mm256_shuffle_epi8 (bytes, order), 8);
}
} // namespace halvek::sampler::wide24
