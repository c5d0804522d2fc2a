// The mixer's bus fader stage: a bus's two sides times their fader ramps into the bus's output
// pair, added into the master in the same pass where the bus goes straight there.
#pragma once

namespace halvek::sampler
{
// outLeft[t] = (leftStart + (t + 1) x leftStep) x left[t], and likewise on the right; where
// `masterLeft` is not null the two products are also added into the master pair. The sides may be
// one buffer; the outputs and the master are apart from them and from each other. Eight frames to an
// operation where the processor has AVX2, with every product and sum rounded as in the plain loop
// (no fused multiply-add). Audio thread.
void applyBusFader (const float* left, const float* right, float leftStart, float leftStep, float rightStart,
                    float rightStep, float* outLeft, float* outRight, float* masterLeft, float* masterRight,
                    int n) noexcept;

// The plain loop the vectorised form is held to.
void applyBusFaderPlain (const float* left, const float* right, float leftStart, float leftStep,
                         float rightStart, float rightStep, float* outLeft, float* outRight,
                         float* masterLeft, float* masterRight, int n) noexcept;
} // namespace halvek::sampler
