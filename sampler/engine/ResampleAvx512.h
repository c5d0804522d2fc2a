// The 512-bit form of the interpolating read's dot products, for processors with AVX-512 (F, DQ,
// VL): whole cache lines of input per load, the kernel moved to the input's alignment instead of
// the input read across lines, and two output frames per load of input.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
// Whether reads through a table of `width` taps take the 512-bit form on this processor: widths
// 32 and 64 (16 taps fill one register, which the 256-bit form reads as well).
bool avx512Reads (int width) noexcept;

// Tests and benchmarks: false sends every read to the 256-bit form (any thread, before reading).
void allowAvx512Reads (bool allowed) noexcept;

// Floats a row of input needs around its frames for the 512-bit form: a row's frame 0 sits at
// float (absolute frame index & 15) of a 64-byte line, the floats before it on that line are
// readable, and so is the rest of the line holding the float `rowTail` - 1 after its last frame;
// all of them finite.
constexpr int rowTail = 16;

// Up to 16 output frames of `rows` input rows (any count; groups of up to eight share each kernel)
// of a table of `width` taps (16, 32 or 64) in `taps`: frame i is the dot product of the row's
// floats from offsets[i] with the kernel a + (b - a) x weights[i], a and b the phase rows phases[i]
// and phases[i] + 1 (b - a rounded, then one fused multiply-add). Every row must sit at
// the same position within its 64-byte line, which must be its frame 0's absolute index & 15: a
// frame's sum then depends only on its position in the sample, never on where its rows lie, how
// many rows share the call or where a run of frames starts. Per frame the 16 lanes of fused
// multiply-adds (lane l over the taps at absolute input frames = l mod 16) are reduced as
// (upper 8 + lower 8), then (upper 4 + lower 4), then (x0 + x1) + (x2 + x3), a row's sixteen
// frames together.
void avx512Rows (int width, const float* taps, const std::int32_t* phases, const float* weights,
                 const std::int32_t* offsets, int m, const float* const* ins, float* const* outs,
                 int rows) noexcept;
} // namespace halvek::sampler
