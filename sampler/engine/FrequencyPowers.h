// The power of a windowed signal at many single frequencies, as the fundamental scan measures it:
// per frequency the sums of the signal times sines and cosines rotated from (0, 1) by the
// frequency's phase step, squared and added.
#pragma once

#include <cstddef>

namespace halvek::sampler
{
// powers[k] = (sum w[i] sin(i phi))^2 + (sum w[i] cos(i phi))^2, phi = 2 pi frequencies[k] / rate,
// the sine and cosine rotated step by step (s' = s cos phi + c sin phi, c' = c cos phi - s sin phi).
// Several frequencies run side by side, each with exactly the operations of running it alone, so
// every power equals that of the one-frequency loop to the bit.
void frequencyPowers (const double* w, std::size_t count, const double* frequencies, int n, double rate,
                      double* powers) noexcept;
} // namespace halvek::sampler
