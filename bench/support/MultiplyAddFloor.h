// The speed floor that render figures are given against: the frames of `voices` x `stems` stems,
// each multiplied by a gain and added into one bus, 512 frames a block, four frames per SSE
// operation (the instruction set every build may use). A slow or loaded machine moves the render
// and this floor alike, so their ratio can be compared between machines and runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>
#include <xmmintrin.h>

namespace halvek::bench
{
constexpr int floorBlockFrames = 512;

// One block of the floor: eight source blocks of `source`, the voices' stems taking them in turn.
inline void multiplyAddBlock (const std::vector<float>& source, std::vector<float>& bus, int voices,
                              int stems)
{
    // Four frames per SSE operation, written out: left to the compiler, whether this loop was
    // vectorised depended on where it was inlined (a scalar loop in bench_endtoend, a vector loop
    // in bench_render), and the floor, with every multiple of it, differed two- to threefold.
    static_assert (floorBlockFrames % 4 == 0);
    float* const out = bus.data();
    for (int v = 0; v < voices; ++v)
        for (int s = 0; s < stems; ++s)
        {
            const float* in = source.data() + (std::size_t) ((v + s) % 8) * floorBlockFrames;
            const __m128 g = _mm_set1_ps (0.5f + 0.001f * (float)s);
            for (int i = 0; i < floorBlockFrames; i += 4)
                _mm_storeu_ps (out + i,
                               _mm_add_ps (_mm_loadu_ps (out + i), _mm_mul_ps (_mm_loadu_ps (in + i), g)));
        }
    // The sums are used: the compiler may neither drop nor merge the blocks.
    asm volatile("" : : "r"(bus.data()) : "memory");
}

// Seconds per block of the floor for `voices` x `stems`: the median of 31 short timings, so that a
// pause of the machine does not move it while its load slows the floor as it slows the render.
inline double floorSecondsPerBlock (int voices, int stems)
{
    std::vector<float> source ((std::size_t)floorBlockFrames * 8, 0.25f),
        bus ((std::size_t)floorBlockFrames, 0.0f);
    const int blocks = std::max (4, 40000 / std::max (voices * stems, 1));
    std::vector<double> timings;
    for (int trial = 0; trial < 31; ++trial)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
            multiplyAddBlock (source, bus, voices, stems);
        timings.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count() /
                           blocks);
    }
    std::nth_element (timings.begin(), timings.begin() + (long)timings.size() / 2, timings.end());
    return timings[timings.size() / 2];
}
} // namespace halvek::bench
