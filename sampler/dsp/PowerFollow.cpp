// The power follower over runs of frames (PowerFollow.h).
#include "sampler/dsp/PowerFollow.h"

#include <algorithm>
#include <xmmintrin.h>

namespace halvek::sampler
{
// Replaces a recursion in which each frame waits for the last by sums over pieces of a run. The
// constructor tabulates, for one alpha, the weight of a square by its age and the decay of the
// power over a piece. over() reads both tables and hands the power on from piece to piece, so one
// object serves any number of signals that share its alpha. followPowerFrameByFrame() takes the
// same steps one at a time without tables.
PowerFollow::PowerFollow (float a) noexcept : alpha (a)
{
    // In double, each weight rounded once, so that they carry no chain of roundings.
    const double step = 1.0 - (double)a;
    double d = 1.0;
    // Goes up to `piece` itself because a full piece needs decay[64], while the oldest frame in it
    // has age 63.
    for (int m = 0; m <= piece; ++m)
    {
        decay[(std::size_t)m] = d;
        if (m < piece)
            weights[(std::size_t) (piece - 1 - m)] = (float)((double)a * d);
        d *= step;
    }
}

float PowerFollow::over (float power, const float* x, int n) const noexcept
{
    double p = power;
    for (int i = 0; i < n;)
    {
        const int m = std::min (piece, n - i);
        // The newest frame must meet the last weight, alpha. A run of 100 frames goes as 64 and
        // 36, the second piece starting at weights[28].
        const float* w = weights.data() + (piece - m);
        const float* v = x + i;
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        int k = 0;
        for (; k + 16 <= m; k += 16)
        {
            const __m128 v0 = _mm_loadu_ps (v + k), v1 = _mm_loadu_ps (v + k + 4),
                         v2 = _mm_loadu_ps (v + k + 8), v3 = _mm_loadu_ps (v + k + 12);
            s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_mul_ps (v0, v0), _mm_loadu_ps (w + k)));
            s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_mul_ps (v1, v1), _mm_loadu_ps (w + k + 4)));
            s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_mul_ps (v2, v2), _mm_loadu_ps (w + k + 8)));
            s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_mul_ps (v3, v3), _mm_loadu_ps (w + k + 12)));
        }
        for (; k + 4 <= m; k += 4)
        {
            const __m128 v0 = _mm_loadu_ps (v + k);
            s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_mul_ps (v0, v0), _mm_loadu_ps (w + k)));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3)));
        float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        for (; k < m; ++k)
            sum += v[k] * v[k] * w[k];
        p = p * decay[(std::size_t)m] + (double)sum;
        i += m;
    }
    return (float)p;
}

float followPowerFrameByFrame (float power, const float* x, int n, float alpha) noexcept
{
    for (int k = 0; k < n; ++k)
        power += (x[k] * x[k] - power) * alpha;
    return power;
}
} // namespace halvek::sampler
