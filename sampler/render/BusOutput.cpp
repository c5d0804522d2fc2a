// The bus fader stage, built once for the baseline processor and once for AVX2 (without FMA: no
// product and sum are fused, so both give the same floats).
#include "sampler/render/BusOutput.h"

#include "sampler/dsp/CpuFeatures.h"

namespace halvek::sampler
{
namespace
{
// `held`: both ramps hold (step 0 or -0), where start + (t + 1) x step is start + step, to the bit.
template <bool toMaster, bool held>
__attribute__ ((always_inline)) inline void
fader (const float* __restrict left, const float* __restrict right, float leftStart, float leftStep,
       float rightStart, float rightStep, float* __restrict outLeft, float* __restrict outRight,
       float* __restrict masterLeft, float* __restrict masterRight, int n) noexcept
{
    // With both steps zero these gains serve the whole call, so the held form does no gain
    // arithmetic per frame.
    const float heldLeft = leftStart + leftStep, heldRight = rightStart + rightStep;
    for (int t = 0; t < n; ++t)
    {
        // Each gain is computed from the frame index and not by adding to the last one, so
        // rounding does not build up and frames do not depend on each other. Start 0 and step 0.25
        // give 0.25, 0.5, 0.75 and 1 over four frames: the ramp reaches its end on the last frame.
        const float gainLeft = held ? heldLeft : leftStart + (float)(t + 1) * leftStep;
        const float gainRight = held ? heldRight : rightStart + (float)(t + 1) * rightStep;
        const float l = gainLeft * left[t], r = gainRight * right[t];
        outLeft[t] = l;
        outRight[t] = r;
        // Both template flags are compile-time constants, so neither choice costs a branch per
        // frame.
        if (toMaster)
        {
            masterLeft[t] += l;
            masterRight[t] += r;
        }
    }
}

// The four forms, chosen once per call; inlined into each caller, so built for its target.
__attribute__ ((always_inline)) inline void faderForms (const float* left, const float* right,
                                                        float leftStart, float leftStep, float rightStart,
                                                        float rightStep, float* outLeft, float* outRight,
                                                        float* masterLeft, float* masterRight, int n) noexcept
{
    // If only one side moves, both take the ramp form; the still side gets the same gain from it.
    // A step of -0 also compares equal to zero.
    const bool held = leftStep == 0.0f && rightStep == 0.0f;
    // Only the left pointer is tested, so the master pair must be given whole or not at all.
    if (masterLeft != nullptr)
        held ? fader<true, true> (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight,
                                  masterLeft, masterRight, n)
             : fader<true, false> (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight,
                                   masterLeft, masterRight, n);
    else
        held ? fader<false, true> (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight,
                                   nullptr, nullptr, n)
             : fader<false, false> (left, right, leftStart, leftStep, rightStart, rightStep, outLeft,
                                    outRight, nullptr, nullptr, n);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Where this is not defined, the preprocessor reads the name as 0 in applyBusFader and only the
// plain form is built into it.
#define HALVEK_WIDE_FADER 1
// The target attribute lets the compiler use AVX2 in this function whatever the rest of the file
// is built for. It must run only after wideFaderAvailable has said yes, as a processor without
// AVX2 would stop on an illegal instruction.
__attribute__ ((target ("avx2"))) void faderWide (const float* left, const float* right, float leftStart,
                                                  float leftStep, float rightStart, float rightStep,
                                                  float* outLeft, float* outRight, float* masterLeft,
                                                  float* masterRight, int n) noexcept
{
    faderForms (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight, masterLeft,
                masterRight, n);
}

bool wideFaderAvailable() noexcept
{
    return cpuFeatures().avx2;
}
#endif
} // namespace

void applyBusFaderPlain (const float* left, const float* right, float leftStart, float leftStep,
                         float rightStart, float rightStep, float* outLeft, float* outRight,
                         float* masterLeft, float* masterRight, int n) noexcept
{
    // The same inlined body is built here for the file's ordinary target, which makes this form
    // usable on processors without AVX2.
    faderForms (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight, masterLeft,
                masterRight, n);
}

void applyBusFader (const float* left, const float* right, float leftStart, float leftStep, float rightStart,
                    float rightStep, float* outLeft, float* outRight, float* masterLeft, float* masterRight,
                    int n) noexcept
{
#if HALVEK_WIDE_FADER
    // The processor is asked at run time, so one build serves both kinds of machine.
    if (wideFaderAvailable())
    {
        faderWide (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight, masterLeft,
                   masterRight, n);
        return;
    }
#endif
    applyBusFaderPlain (left, right, leftStart, leftStep, rightStart, rightStep, outLeft, outRight,
                        masterLeft, masterRight, n);
}
} // namespace halvek::sampler
