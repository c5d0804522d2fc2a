// The gate's envelope followers: instant rise, peak hold, then a one-pole fall.
#include "fx/dynamics/GateStage.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
void GateStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    apply();
    clear();
}

void GateStage::apply() noexcept
{
    if (rate > 0.0)
    {
        // Share of the remaining distance covered per sample: 30 ms at 48 kHz spans 1440 samples
        // and gives about 0.00069. The 0.1 ms minimum keeps the divisor above zero.
        const auto coefficient = [this] (float ms)
        { return (float)(1.0 - std::exp (-1.0 / (rate * std::max (0.1f, ms) * 0.001))); };
        fast.coef = coefficient (settings.fastEnvMs);
        slow.coef = coefficient (settings.slowEnvMs);
        envelopeHold = (int)(std::max (settings.holdMs, 0.0f) * 0.001 * rate);
        gate.prepare (settings, rate);
    }
}

void GateStage::clear() noexcept
{
    fast.value = slow.value = 0.0f;
    fast.countdown = slow.countdown = 0;
    gate.clear();
}

void GateStage::Follower::follow (float k, int holdLength) noexcept
{
    // A key equal to the held value also restarts the hold, so a steady level does not begin to
    // fall.
    if (k >= value)
    {
        value = k;
        countdown = holdLength;
    }
    else if (countdown > 0)
        --countdown;
    else
    {
        value += (k - value) * coef;
        // The one-pole fall only creeps towards zero, while atRest compares the envelopes with
        // exactly 0, so the last remnant is cut off here.
        if (value < 1e-12f)
            value = 0.0f;
    }
}

float GateStage::process (float key) noexcept
{
    const float k = std::abs (key);
    fast.follow (k, envelopeHold);
    slow.follow (k, envelopeHold);
    return gate.step (fast.value, slow.value);
}
} // namespace halvek::fx
