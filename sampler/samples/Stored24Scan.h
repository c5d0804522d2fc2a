// Scans over stored 24-bit PCM (3 little-endian bytes a sample, channels interleaved) in integers:
// the largest magnitude and the last sample above a level. The float value of a stored sample is
// the integer times 2^-23 exactly, so these answer what the same scans of the floats answer.
// Eight samples a step with AVX2 where the processor has it.
#pragma once

#include "sampler/samples/Stored24.h"

#include <cstdint>

namespace halvek::sampler
{
// The largest |sample| of `count` samples `step` bytes apart (0 when count is 0); reads only them.
std::int32_t largestMagnitude24 (const std::uint8_t* in, int step, int count) noexcept;

// The index of the last of `count` packed samples (step 3) whose magnitude exceeds `limit`, or -1.
int lastAbove24 (const std::uint8_t* in, int count, std::int32_t limit) noexcept;
} // namespace halvek::sampler
