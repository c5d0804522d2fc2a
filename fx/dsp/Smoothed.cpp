// Linear smoothing of one value.
#include "fx/dsp/Smoothed.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr float smallestNormal = 1.1754944e-38f;
constexpr float relativeStep = 1.1920929e-7f; // 2^-23

// Close enough that an automatic request leaves the value alone. Infinite values count only
// when exactly equal.
bool closeEnough (float x, float target) noexcept
{
    // Equal infinities have to be caught here, because their difference would be NaN.
    if (x == target)
        return true;
    if (!std::isfinite (x) || !std::isfinite (target))
        return false;
    const float difference = std::fabs (x - target);
    // The absolute floor serves values around zero, where the relative allowance vanishes; near 1
    // that allowance is 2^-23.
    return difference <= smallestNormal ||
           difference <= std::max (std::fabs (x), std::fabs (target)) * relativeStep;
}
} // namespace

void Smoothed::prepare (double rate, std::int32_t ownRampLength) noexcept
{
    sampleRate = rate;
    rampLength = ownRampLength;
    jumpTo (target);
}

void Smoothed::jumpTo (float x) noexcept
{
    target = current = x;
    step = 0.0f;
    remaining = 0;
}

void Smoothed::setTarget (std::int32_t mode, std::int32_t count, float x) noexcept
{
    std::int32_t length = 0;
    switch (mode)
    {
    case jump:
        jumpTo (x);
        return;
    case ramp:
        // Repeating the target keeps the running ramp and its remaining count; a restart on every
        // request would keep stretching it.
        if (x == target)
            return;
        length = count;
        break;
    case automatic:
        if (closeEnough (x, target))
            return;
        length = rampLength;
        break;
    default:
        return;
    }
    if (length <= 0)
    {
        jumpTo (x);
        return;
    }
    // Going from 0.25 to 1 over 3 samples gives a step of 0.25; advance (2) then reaches 0.75 with
    // 1 sample remaining.
    step = (x - current) / (float)length;
    target = x;
    remaining = length;
}

void Smoothed::advance (std::int32_t n) noexcept
{
    if (n < remaining)
    {
        current += step * (float)n;
        remaining -= n;
        return;
    }
    // Assigning the target, not adding the last steps, drops accumulated rounding and keeps an
    // overshooting n from passing it.
    current = target;
    remaining = 0;
}
} // namespace halvek::fx
