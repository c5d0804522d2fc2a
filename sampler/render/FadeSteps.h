// The level of a voice's fade lane stepping down by a fixed float amount a frame: the values the
// frame-by-frame subtraction gives, without its chain of one frame waiting on the one before.
// Audio thread.
#pragma once

namespace halvek::sampler
{
// Writes lane[i] = the level before step i, for i < frames, each step being level = level - step
// in float arithmetic, and answers the level after the last step: bit for bit the plain loop.
float stepFade (float level, float step, float* lane, int frames) noexcept;
} // namespace halvek::sampler
