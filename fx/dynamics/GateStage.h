// A noise gate keyed per sample: two peak-holding envelope followers (fast and slow) feed the
// GateCore state machine, whose gain the owner multiplies into its output. The owner writes
// `settings` and calls apply whenever it wants other settings; the state carries over. Audio
// thread only (inside the owner's prepare, reset and process); no locks, no allocation.
#pragma once

#include "fx/dynamics/GateCore.h"
#include "fx/dynamics/GateSettings.h"

namespace halvek::fx
{
class GateStage
{
public:
    GateSettings settings;

    // Sets the rate, applies the settings and clears the state.
    void prepare (double rate) noexcept;
    // Derives the coefficients from `settings` without touching the state.
    void apply() noexcept;
    // Envelopes, hold countdowns and the gate state back to closed with gain 0.
    void clear() noexcept;

    // One key sample (its magnitude counts); answers the gain for that sample.
    float process (float key) noexcept;

    GateCore& core() noexcept { return gate; }
    const GateCore& core() const noexcept { return gate; }
    float fastEnvelope() const noexcept { return fast.value; }
    float slowEnvelope() const noexcept { return slow.value; }
    // Both envelopes fallen to nothing (their hold restarts on every silent sample then, which
    // changes nothing) and the gate at rest.
    bool atRest() const noexcept { return fast.value == 0.0f && slow.value == 0.0f && gate.atRest(); }

private:
    struct Follower
    {
        float value = 0.0f;
        float coef = 0.0f;
        int countdown = 0;

        void follow (float k, int holdLength) noexcept;
    };

    double rate = 0.0;
    Follower fast, slow;
    int envelopeHold = 0;
    GateCore gate;
};
} // namespace halvek::fx
