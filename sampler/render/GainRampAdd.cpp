// The stem routing's gain-ramp loop, built once for the baseline processor and once for AVX2
// (without FMA: no product and sum are fused, so both give the same floats).
#include "sampler/render/GainRampAdd.h"

#include "sampler/dsp/CpuFeatures.h"

namespace halvek::sampler
{
namespace
{
// `held`: the ramp holds (step 0), where first + i x step is first itself, to the bit.
template <bool withLane, bool held>
__attribute__ ((always_inline)) inline void
addRamp (const float* __restrict sideA, const float* __restrict sideB, const float* __restrict lane,
         float first, float step, float level, float* __restrict left, float* __restrict right,
         int n) noexcept
{
    // i x step is step itself (a zero of its sign) at every i: the sum keeps its zero as the line does.
    const float heldGain = (first + step) * level;
    const auto gainAt = [&] (int i)
    {
        const float g = held ? heldGain : (first + (float)i * step) * level;
        return withLane ? g * lane[i] : g;
    };
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
        {
            const float g = gainAt (i);
            left[i] += sideA[i] * g;
            right[i] += sideB[i] * g;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const float g = gainAt (i);
            left[i] += 0.5f * (sideA[i] * g + sideB[i] * g);
        }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HALVEK_WIDE_ROUTING 1
__attribute__ ((target ("avx2"))) void addRampWide (const float* sideA, const float* sideB, const float* lane,
                                                    float first, float step, float level, float* left,
                                                    float* right, int n) noexcept
{
    const bool held = step == 0.0f;
    if (lane != nullptr)
        held ? addRamp<true, true> (sideA, sideB, lane, first, step, level, left, right, n)
             : addRamp<true, false> (sideA, sideB, lane, first, step, level, left, right, n);
    else
        held ? addRamp<false, true> (sideA, sideB, lane, first, step, level, left, right, n)
             : addRamp<false, false> (sideA, sideB, lane, first, step, level, left, right, n);
}

bool wideRoutingAvailable() noexcept
{
    return cpuFeatures().avx2;
}
#endif
} // namespace

void addWithGainRampPlain (const float* sideA, const float* sideB, const float* lane, float first, float step,
                           float level, float* left, float* right, int n) noexcept
{
    const bool held = step == 0.0f;
    if (lane != nullptr)
        held ? addRamp<true, true> (sideA, sideB, lane, first, step, level, left, right, n)
             : addRamp<true, false> (sideA, sideB, lane, first, step, level, left, right, n);
    else
        held ? addRamp<false, true> (sideA, sideB, lane, first, step, level, left, right, n)
             : addRamp<false, false> (sideA, sideB, lane, first, step, level, left, right, n);
}

void addWithGainRamp (const float* sideA, const float* sideB, const float* lane, float first, float step,
                      float level, float* left, float* right, int n) noexcept
{
#if HALVEK_WIDE_ROUTING
    if (wideRoutingAvailable())
    {
        addRampWide (sideA, sideB, lane, first, step, level, left, right, n);
        return;
    }
#endif
    addWithGainRampPlain (sideA, sideB, lane, first, step, level, left, right, n);
}
} // namespace halvek::sampler
