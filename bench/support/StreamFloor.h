// The memory's floor under a render: `streams` streams of mono 24-bit samples read one after the
// other from memory far beyond the caches, as a render reads its takes, each converted to float,
// multiplied by a gain and added into one of eight buses, 512 frames a block, with the next lines
// asked for ahead. It is the least any render of that many voice channels does per frame, written as
// fast as this machine allows (16 frames a step with AVX-512's byte permute where the processor has
// it), and is given beside the multiply-add floor, whose sources lie in the first-level cache: the
// ratio between the two is what the memory alone puts under a render on this machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <vector>

namespace halvek::bench
{
namespace streamfloor
{
constexpr int blockFrames = 512, buses = 8;
constexpr float gain = 0.7f / 2147483648.0f; // a sample's top 24 bits of an int32 as full scale

using MixBlock = void (*) (const std::uint8_t* in, float* out);

__attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) inline void mixBlockVbmi (const std::uint8_t* in,
                                                                                   float* out)
{
    // Byte 4j + k of the register takes the stream's byte 3j + k - 1 (k = 1..3): each sample in the
    // top 24 bits of its lane; byte 4j takes a byte that the mask below clears.
    alignas (64) static constexpr std::uint8_t order[64] = {
        0,  0,  1,  2,  3,  3,  4,  5,  6,  6,  7,  8,  9,  9,  10, 11, 12, 12, 13, 14, 15, 15,
        16, 17, 18, 18, 19, 20, 21, 21, 22, 23, 24, 24, 25, 26, 27, 27, 28, 29, 30, 30, 31, 32,
        33, 33, 34, 35, 36, 36, 37, 38, 39, 39, 40, 41, 42, 42, 43, 44, 45, 45, 46, 47};
    const __m512i permute = _mm512_load_si512 (order);
    const __m512i top = _mm512_set1_epi32 ((int)0xffffff00u);
    const __m512 g = _mm512_set1_ps (gain);
    for (int i = 0; i < blockFrames; i += 16)
    {
        const std::uint8_t* q = in + 3 * i;
        _mm_prefetch ((const char*)q + 1536, _MM_HINT_T0);
        const __m512i bytes = _mm512_maskz_loadu_epi8 (0xffffffffffffull, q);
        const __m512i samples = _mm512_and_si512 (_mm512_permutexvar_epi8 (permute, bytes), top);
        _mm512_storeu_ps (out + i,
                          _mm512_fmadd_ps (_mm512_cvtepi32_ps (samples), g, _mm512_loadu_ps (out + i)));
    }
}

inline void mixBlockPlain (const std::uint8_t* in, float* out)
{
    for (int i = 0; i < blockFrames; ++i)
    {
        if (i % 16 == 0)
            _mm_prefetch ((const char*)in + 3 * i + 1536, _MM_HINT_T0);
        const std::uint32_t bits = (std::uint32_t)in[3 * i] << 8 | (std::uint32_t)in[3 * i + 1] << 16 |
                                   (std::uint32_t)in[3 * i + 2] << 24;
        out[i] += (float)(std::int32_t)bits * gain;
    }
}
} // namespace streamfloor

// Nanoseconds a voice-channel frame for `streams` streams (the median of three passes over 256 MB),
// and whether the AVX-512 path took them.
struct StreamFloor
{
    double nanoseconds = 0.0;
    bool wide = false;
};

inline StreamFloor measureStreamFloor (int streams)
{
    using namespace streamfloor;
    constexpr std::size_t bytes = std::size_t{256} << 20;
    std::unique_ptr<std::uint8_t[]> data (new std::uint8_t[bytes + 4096]);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < bytes + 4096; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        data[i] = (std::uint8_t) (noise >> 24);
    }
    StreamFloor floor;
    floor.wide = __builtin_cpu_supports ("avx512vbmi") && __builtin_cpu_supports ("avx512bw");
    const MixBlock mix = floor.wide ? mixBlockVbmi : mixBlockPlain;
    const std::size_t streamBytes = (bytes / (std::size_t)streams) / 64 * 64;
    const std::size_t blockBytes = 3 * blockFrames;
    const std::size_t blocks = streamBytes / blockBytes;
    std::vector<float> bus ((std::size_t)blockFrames * buses, 0.0f);
    std::vector<double> passes;
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < blocks; ++b)
            for (int s = 0; s < streams; ++s)
                mix (data.get() + (std::size_t)s * streamBytes + b * blockBytes,
                     bus.data() + (std::size_t) (s % buses) * blockFrames);
        const double seconds =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        passes.push_back (1e9 * seconds / ((double)blocks * blockFrames * streams));
    }
    // The sums are used: the compiler may drop none of the blocks.
    asm volatile("" : : "r"(bus.data()) : "memory");
    std::sort (passes.begin(), passes.end());
    floor.nanoseconds = passes[1];
    return floor;
}
} // namespace halvek::bench
