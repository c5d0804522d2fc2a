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
        const int count = std::min (outputLength, k + hl) - k;
        double* out = y.data() + k;
        const float* taps = h.data();
        for (int j = 0; j < count; ++j)
            out[j] += xk * (double)taps[j];
    }
    return y;
}

// The wet output's DC blocking as a listener's analysis would apply it: the one-pole high-pass
// y[t] = x[t] − x[t−1] + R·y[t−1] with its pole R = e^(−2π·5/rate), in double.
inline std::vector<double> dcBlocked (std::vector<double> x, double rate)
{
    const double pole = std::exp (-2.0 * 3.14159265358979323846 * 5.0 / rate);
    double in1 = 0.0, out1 = 0.0;
    for (auto& v : x)
    {
        const double in = v;
        out1 = in - in1 + pole * out1;
        in1 = in;
        v = out1;
    }
    return x;
}

inline std::vector<double> dcBlocked (const std::vector<float>& x, double rate)
{
    return dcBlocked (std::vector<double> (x.begin(), x.end()), rate);
}

inline double l1Norm (const std::vector<float>& h)
{
    double sum = 0.0;
    for (float v : h)
        sum += std::fabs ((double)v);
    return sum;
}
} // namespace halvek::fx::test
