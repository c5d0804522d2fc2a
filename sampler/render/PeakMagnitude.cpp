// The largest magnitude of a run of samples (PeakMagnitude.h).
#include "sampler/render/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace halvek::sampler
{
float peakMagnitude (const float* x, int n) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    int i = 0;
    // maxps gives its second operand where either is a NaN: the running peak is kept.
    for (; i + 8 <= n; i += 8)
    {
        a = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i), magnitude), a);
        b = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4), magnitude), b);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_max_ps (a, b));
    float peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace halvek::sampler
