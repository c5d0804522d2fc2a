// The power follower over runs of frames (PowerFollow.h).
#include "sampler/render/PowerFollow.h"

#include <xmmintrin.h>

namespace halvek::sampler
{
PowerFollow::PowerFollow (float a) noexcept : alpha (a)
{
    // The weights in double, each rounded once, so that they do not carry a chain of roundings.
    const double decay = 1.0 - (double)a;
    double weight = (double)a;
    for (int j = step - 1; j >= 0; --j)
    {
        weights[(std::size_t)j] = (float)weight;
        weight *= decay;
    }
    const double exactDecay = weight / (double)a;
    stepDecay = (float)exactDecay;
    stepDecayRest = (float)(exactDecay - (double)stepDecay);
}

float PowerFollow::over (float power, const float* x, int n) const noexcept
{
    int i = 0;
    if (n >= step)
    {
        const __m128 w0 = _mm_load_ps (weights.data()), w1 = _mm_load_ps (weights.data() + 4),
                     w2 = _mm_load_ps (weights.data() + 8), w3 = _mm_load_ps (weights.data() + 12);
        const __m128 decay = _mm_set1_ps (stepDecay), decayRest = _mm_set1_ps (stepDecayRest);
        // s d + (s r + x x w): the decay's rounding (r) added back, so that it does not build up
        // over the hundred steps a power remembers.
        const auto next = [&] (__m128 s, __m128 v, __m128 w) noexcept
        {
            return _mm_add_ps (_mm_mul_ps (s, decay),
                               _mm_add_ps (_mm_mul_ps (s, decayRest), _mm_mul_ps (_mm_mul_ps (v, v), w)));
        };
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        float carried = power; // the power before the run, decayed step by step beside the sums
        for (; i + step <= n; i += step)
        {
            s0 = next (s0, _mm_loadu_ps (x + i), w0);
            s1 = next (s1, _mm_loadu_ps (x + i + 4), w1);
            s2 = next (s2, _mm_loadu_ps (x + i + 8), w2);
            s3 = next (s3, _mm_loadu_ps (x + i + 12), w3);
            carried = carried * stepDecay + carried * stepDecayRest;
        }
        alignas (16) float sums[4];
        _mm_store_ps (sums, _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3)));
        power = carried + ((sums[0] + sums[1]) + (sums[2] + sums[3]));
    }
    return followPowerFrameByFrame (power, x + i, n - i, alpha);
}

float followPowerFrameByFrame (float power, const float* x, int n, float alpha) noexcept
{
    for (int k = 0; k < n; ++k)
        power += (x[k] * x[k] - power) * alpha;
    return power;
}
} // namespace halvek::sampler
