// The open/close state machine of the noise gate with its hold, its crest-adaptive release and a
// floor that glides over 10 ms. It takes the two envelopes per sample and answers the gain.
// 32-bit float arithmetic; rates and sample counts in double. Audio thread only.
#pragma once

#include "fx/dynamics/GateSettings.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
class GateCore
{
public:
    // Limits the settings and derives the coefficients at `rate`; the state carries over.
    void prepare (const GateSettings& s, double rate) noexcept;
    // Closed, gain 0, no hold, the floor at its target, not settled.
    void clear() noexcept;
    // Moves the gliding floor to its target at once.
    void snapFloor() noexcept { smoothedFloor = floorGain; }

    float step (float fast, float slow) noexcept;

    bool isOpen() const noexcept { return open; }
    float gain() const noexcept { return currentGain; }
    float floorTarget() const noexcept { return floorGain; }
    // Closed with no hold left, the floor at its target and the gain settled on it (or stuck where
    // its release no longer moves it): where silence keeps the gate.
    bool atRest() const noexcept
    {
        if (open || countdown != 0 || !(std::abs (smoothedFloor - floorGain) < 1e-6f))
            return false;
        // A slow release can stop short of the floor when its step rounds away in single precision.
        // Silent envelopes give the crest ratio 1.
        const float t = std::clamp ((1.0f - crestLow) / (crestHigh - crestLow), 0.0f, 1.0f);
        const float c = releaseMaxCoef + t * (releaseMinCoef - releaseMaxCoef);
        const float step = (1.0f - c) * (smoothedFloor - currentGain);
        return settled || currentGain + step == currentGain;
    }

private:
    float closeLevel = 0.0f, openLevel = 0.0f;
    bool instantAttack = true;
    float attackCoef = 1.0f;
    int holdSamples = 0;
    float releaseMinCoef = 0.0f, releaseMaxCoef = 0.0f;
    float crestLow = 1.0f, crestHigh = 1.001f;
    float floorGain = 0.0f, floorCoef = 0.0f;

    float smoothedFloor = 0.0f;
    bool settled = false, open = false;
    float currentGain = 0.0f;
    int countdown = 0;
};
} // namespace halvek::fx
