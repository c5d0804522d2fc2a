// The block ramp's targets and per-block values.
#include "fx/dsp/BlockRamp.h"

#include <algorithm>

namespace halvek::fx
{
// Moves a value in a straight line from start to target across blocks. setTarget plans the ramp,
// beginBlock derives the block's first value and step, valueAfter reads them, and endBlock
// advances the position, so both block calls need the same n. A target that changes mid-ramp
// continues from the value reached so far.
double BlockRamp::reached() const noexcept
{
    const double fraction = length == -1 ? 0.0 : length == 0 ? 1.0 : (double)position / length;
    return start + (target - start) * fraction;
}

void BlockRamp::setTarget (std::int32_t mode, std::int32_t count, double x) noexcept
{
    if (mode == 1)
    {
        start = target = x;
        position = length = 0;
        return;
    }
    if ((mode != 0 && mode != 2) || x == target)
        return;
    // Must come first, as reached() still needs the old target, position and length.
    start = reached();
    target = x;
    position = 0;
    length = mode == 2 ? std::max (count, 1) : -1;
}

void BlockRamp::beginBlock (std::int32_t n) noexcept
{
    if (length == -1)
        length = std::max (n, 1);
    if (length == 0 || start == target)
    {
        blockStart = target;
        step = 0.0;
        rampLeft = 0;
        return;
    }
    blockStart = start + (target - start) * position / length;
    step = (target - start) / length;
    // A ramp of 100 in blocks of 64 has 64 samples here, then 36 in the next block, where
    // valueAfter (36) returns the target itself.
    rampLeft = std::min (length - position, n);
}

double BlockRamp::valueAfter (std::int32_t t) const noexcept
{
    if (rampLeft == 0)
        return blockStart;
    if (t < rampLeft)
        return blockStart + step * t;
    // A ramp that ends in this block ends on its target exactly.
    return position + rampLeft == length ? target : blockStart + step * rampLeft;
}

void BlockRamp::endBlock (std::int32_t n) noexcept
{
    if (length > 0)
    {
        position += n;
        if (position >= length)
        {
            start = target;
            position = length = 0;
        }
    }
    else
        start = target;
}
} // namespace halvek::fx
