// The innermost loop of stem routing: a stem's two sides times its gain ramp added into a bus.
#pragma once

namespace halvek::sampler
{
// Adds a stem's two sides times its gain ramp into a bus: each side to its own channel of a
// stereo bus (`right` not null), their mean to a mono one. Frame i's gain is
// (first + i x step) x level x lane[i] (1 when `lane` is null) and multiplies each side before the
// sum, so the bus gets the same floats as from gains and products made in separate passes. The
// sides may be one buffer; nothing but the bus is written. Eight frames to an operation where the
// processor has AVX2, with every product and sum rounded as in the plain loop. Audio thread.
void addWithGainRamp (const float* sideA, const float* sideB, const float* lane, float first, float step,
                      float level, float* left, float* right, int n) noexcept;

// The plain loop the vectorised form is held to.
void addWithGainRampPlain (const float* sideA, const float* sideB, const float* lane, float first, float step,
                           float level, float* left, float* right, int n) noexcept;
} // namespace halvek::sampler
