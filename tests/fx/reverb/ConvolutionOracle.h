// Test oracles computed apart from the code under test: decaying noise responses and inputs from
// a fixed seed, and direct convolution in double precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace halvek::fx::test
{
// Noise under an exponential decay that falls by 60 dB over `length` samples.
inline std::vector<float> decayingNoise (int length, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> response ((std::size_t)length);
    for (int i = 0; i < length; ++i)
        response[(std::size_t)i] = uniform (random) * (float)std::pow (10.0, -3.0 * i / std::max (1, length));
    return response;
}

inline std::vector<float> noise (int length, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples ((std::size_t)length);
    for (auto& s : samples)
        s = uniform (random);
    return samples;
}

// y[t] = Σ x[k]·h[t − k] for t < outputLength, skipping silent input samples.
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h,
                                              int outputLength)
{
    std::vector<double> y ((std::size_t)outputLength, 0.0);
    const int hl = (int)h.size();
    for (int k = 0; k < (int)x.size() && k < outputLength; ++k)
    {
        const double xk = x[(std::size_t)k];
        if (xk == 0.0)
            continue;
        const int end = std::min (outputLength, k + hl);
        for (int t = k; t < end; ++t)
            y[(std::size_t)t] += xk * (double)h[(std::size_t) (t - k)];
    }
    return y;
}

inline double l1Norm (const std::vector<float>& h)
{
    double sum = 0.0;
    for (float v : h)
        sum += std::fabs ((double)v);
    return sum;
}
} // namespace halvek::fx::test
