// Geometric ramps run in groups of 32 precomputed powers of the per-sample factor, so the value
// never drifts by repeated rounding more than a group's worth; the last sample lands on the target.
#include "fx/dsp/GainRamp.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
std::int32_t GainRamp::ownLengthAt (double sampleRate) noexcept
{
    // The fraction is dropped: 11025 Hz gives 220.5, so 220 samples.
    return (std::int32_t)std::floor (0.02 * sampleRate);
}

void GainRamp::jumpTo (float v) noexcept
{
    goal = value = v;
    remaining = 0;
}

void GainRamp::setTarget (std::int32_t mode, std::int32_t frames, float v) noexcept
{
    if (mode == 1)
    {
        jumpTo (v);
        return;
    }
    const auto linearOver = [this, v] (std::int32_t length)
    {
        if (length <= 0)
        {
            jumpTo (v);
            return;
        }
        geometric = false;
        // Starts from the present value, not the old goal, so a retarget in mid-ramp stays
        // continuous.
        step = (v - value) / (float)length;
        goal = v;
        remaining = length;
    };
    if (mode == 2)
    {
        // An unchanged goal leaves a running ramp alone; restarting it on every call would keep
        // pushing its end back.
        if (v != goal)
            linearOver (frames);
        return;
    }
    const float difference = std::fabs (v - goal);
    if (difference <= std::max (std::fabs (goal), std::fabs (v)) * 1.1920929e-7f ||
        difference <= 1.1754944e-38f)
        return;
    if (linearOwnRamp)
    {
        linearOver (rampLength);
        return;
    }
    // A constant ratio can neither leave nor reach zero, and the logarithm below would be
    // infinite.
    if (rampLength <= 0 || value == 0.0f || v == 0.0f)
    {
        jumpTo (v);
        return;
    }
    // The rampLength-th root of the ratio of magnitudes: from 1 to 0.25 over 2 samples it is 0.5.
    const double factor =
        std::exp ((std::log (std::fabs ((double)v)) - std::log (std::fabs ((double)value))) / rampLength);
    double power = 1.0;
    for (int k = 0; k < group; ++k)
        powers[k] = (float)(power *= factor);
    geometric = true;
    goal = v;
    base = value;
    inGroup = 0;
    remaining = rampLength;
}

void GainRamp::apply (float* x, int n) noexcept
{
    if (remaining <= 0)
    {
        if (goal != 1.0f)
            for (int j = 0; j < n; ++j)
                x[j] *= goal;
        return;
    }
    float values[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int k = std::min (chunk, n - start);
        render (values, k);
        for (int j = 0; j < k; ++j)
            x[start + j] *= values[j];
    }
}

void GainRamp::render (float* out, int n) noexcept
{
    int j = 0;
    for (; j < n && remaining > 0; ++j)
    {
        // Counting down first makes the last sample take the goal itself, which absorbs the
        // rounding of the steps before it.
        if (--remaining == 0)
            value = goal;
        else if (geometric)
        {
            value = base * powers[inGroup];
            if (++inGroup == group)
            {
                // Advances by the factor's 32nd power, so base is rounded once per group rather
                // than once per sample.
                base *= powers[group - 1];
                inGroup = 0;
            }
        }
        else
            value += step;
        out[j] = value;
    }
    // Holds the goal once the ramp ends within the block, or throughout when none is running.
    std::fill (out + j, out + n, goal);
}
} // namespace halvek::fx
