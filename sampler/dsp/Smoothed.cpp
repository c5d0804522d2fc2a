// Linear smoothing of one value.
#include "sampler/dsp/Smoothed.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Moves a value to its target in equal steps per frame. setTarget() picks the jump, the
// instruction's ramp or the value's own ramp, and advance() then spends the remaining frames.
void Smoothed::jumpTo (float x) noexcept
{
    target = current = x;
    currentA = currentB = x;
    remaining = 0;
    alternate = false;
}

void Smoothed::setTarget (std::int32_t mode, std::int32_t rampFrames, float x) noexcept
{
    if (mode == jump)
    {
        jumpTo (x);
        return;
    }
    if (mode == ramp)
    {
        // A repeated target leaves a running ramp as it is, whatever rampFrames says.
        if (x == target)
            return;
        if (rampFrames <= 0)
        {
            jumpTo (x);
            return;
        }
        step = (x - current) / (float) rampFrames;
        target = x;
        remaining = rampFrames;
        return;
    }
    if (alternate)
    {
        if (x == target)
            return;
        alternate = false;
        currentA = currentB = current;
        remaining = 0;
    }
    if (std::isfinite (x) && std::isfinite (target))
    {
        const float difference = std::fabs (x - target);
        // A change as small as float rounding does not restart the ramp.
        if (difference <= 1.17549e-38f || difference <= std::max (std::fabs (x), std::fabs (target)) * 1.19209e-07f)
            return;
    }
    else if (x == target)
        return;
    if (rampLength <= 0)
    {
        jumpTo (x);
        return;
    }
    step = (x - current) / (float) rampLength;
    target = x;
    remaining = rampLength;
}

void Smoothed::advance (std::int32_t n) noexcept
{
    if (remaining > n)
    {
        current += (alternate ? alternateStep : step) * (float) n;
        currentA = currentB = current;
        remaining -= n;
        return;
    }
    // Assigning the target ends the ramp exactly on it, without rounding left over from the steps;
    // with 10 frames remaining, advance (10) already lands here.
    current = target;
    currentA = currentB = current;
    remaining = 0;
    alternate = false;
}
} // namespace halvek::fx
