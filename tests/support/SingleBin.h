// The discrete-time Fourier transform of a real sequence at one frequency, by direct summation.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

namespace halvek::test
{
// sum over n of x[n] e^(-j 2 pi hz n / rate). The unit phasor turns by one sample's angle per step
// and is set afresh from its angle every 1024 samples: the sum stays within 1e-10 (relative) of
// one taken with every phasor from its own angle, at a small part of the cost.
inline std::complex<double> singleBin (const double* x, std::size_t count, double hz, double rate)
{
    const double angle = -2.0 * std::numbers::pi * hz / rate;
    const double turnRe = std::cos (angle), turnIm = std::sin (angle);
    double sumRe = 0.0, sumIm = 0.0, re = 1.0, im = 0.0;
    for (std::size_t n = 0; n < count; ++n)
    {
        if (n % 1024 == 0)
        {
            re = std::cos (angle * (double)n);
            im = std::sin (angle * (double)n);
        }
        sumRe += x[n] * re;
        sumIm += x[n] * im;
        const double nextRe = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = nextRe;
    }
    return {sumRe, sumIm};
}
} // namespace halvek::test
