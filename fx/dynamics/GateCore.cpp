// Transitions with hysteresis, hold, attack towards 1 and the release whose time constant moves
// between its two limits with the envelopes' crest.
#include "fx/dynamics/GateCore.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Derives the coefficients but leaves the running state alone, so new settings take over from the
// present gain.
void GateCore::prepare (const GateSettings& s, double rate) noexcept
{
    const double hysteresis = std::max (0.0f, s.hysteresisDb);
    closeLevel = (float)std::pow (10.0, s.thresholdDb / 20.0);
    // Never below closeLevel, as negative hysteresis counts as 0. A threshold of -40 dB with 6 dB
    // hysteresis closes below 0.01 and opens above about 0.02.
    openLevel = (float)std::pow (10.0, (s.thresholdDb + hysteresis) / 20.0);
    instantAttack = s.attackMs <= 0.0f;
    attackCoef = instantAttack ? 1.0f : (float)(1.0 - std::exp (-1.0 / (s.attackMs * 0.001 * rate)));
    holdSamples = (int)(s.holdMs * 0.001 * rate);
    const double releaseMin = std::max (0.1f, s.releaseMinMs);
    const double releaseMax = std::max ((double)s.releaseMaxMs, releaseMin);
    releaseMinCoef = (float)std::exp (-1.0 / (rate * releaseMin * 0.001));
    releaseMaxCoef = (float)std::exp (-1.0 / (rate * releaseMax * 0.001));
    crestLow = (float)std::pow (10.0, s.crestLowDb / 20.0);
    // The gap keeps the division by crestHigh - crestLow in step away from zero.
    crestHigh = std::max ((float)std::pow (10.0, s.crestHighDb / 20.0), crestLow + 0.001f);
    // The negated test also sends NaN to a gain of 0.
    floorGain = !(s.floorDb > -200.0f) ? 0.0f : (float)std::pow (10.0, std::min (s.floorDb, 0.0f) / 20.0);
    floorCoef = (float)(1.0 - std::exp (-1.0 / (rate * 0.01)));
}

void GateCore::clear() noexcept
{
    open = false;
    currentGain = 0.0f;
    countdown = 0;
    // Takes the floor from prepare, which therefore has to run first.
    smoothedFloor = floorGain;
    settled = false;
}

float GateCore::step (float fast, float slow) noexcept
{
    if (open && fast < closeLevel)
        open = false;
    else if (!open && fast > openLevel)
        open = true;

    smoothedFloor += (floorGain - smoothedFloor) * floorCoef;

    float target;
    bool busy = true;
    if (open)
    {
        // Reloaded on each open sample, so the hold counts from the moment the gate closes.
        countdown = holdSamples;
        settled = false;
        target = 1.0f;
    }
    else if (countdown > 0)
    {
        --countdown;
        // A target equal to the present gain makes the release branch below leave it unchanged.
        target = currentGain;
    }
    else
    {
        target = smoothedFloor;
        busy = false;
    }

    if (settled && !busy)
    {
        // Once settled, the gain follows the smoothed floor directly until the gate opens again.
        currentGain = smoothedFloor;
        return currentGain;
    }

    if (target > currentGain)
        currentGain = instantAttack ? target : currentGain + (target - currentGain) * attackCoef;
    else
    {
        // When the fast envelope drops well below the slow one, the crest rises and t moves the
        // release towards its shorter limit.
        const float r = std::max (slow / std::max (fast, 1e-12f), 1.0f);
        const float t = std::clamp ((r - crestLow) / (crestHigh - crestLow), 0.0f, 1.0f);
        const float c = releaseMaxCoef + t * (releaseMinCoef - releaseMaxCoef);
        float next = currentGain + (1.0f - c) * (target - currentGain);
        if (next < 1e-7f && target <= 1e-7f)
            next = target;
        currentGain = next;
    }

    // Settles within 1% of the floor plus 1e-6: for a floor of 0.1, a gap under about 0.001. A
    // gain below the floor qualifies too.
    if (!busy && smoothedFloor * 0.01f + 1e-6f > currentGain - smoothedFloor)
        settled = true;
    return currentGain;
}
} // namespace halvek::fx
