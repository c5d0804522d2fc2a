// Conversion of packed 24-bit heads to float: the plain loop and a vectorised one chosen once per
// process by what the processor offers. Both give the same floats bit for bit.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
// out[i] = (sign-extended 24-bit sample i) x scale, for `count` samples of 3 little-endian bytes
// from `in`. Reads only the count x 3 bytes. Audio thread: no lock, no allocation.
void convertPacked24 (const std::uint8_t* in, int count, float scale, float* out) noexcept;

// The plain loop, kept as the reference the vectorised form is tested against.
void convertPacked24Plain (const std::uint8_t* in, int count, float scale, float* out) noexcept;

// True when convertPacked24 runs the vectorised form on this processor.
bool packed24Vectorised() noexcept;
} // namespace halvek::sampler
