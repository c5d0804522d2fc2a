// A float value that moves linearly toward its target: the gain slots of the engine and the
// parameters of insert modules ramp through it. Audio thread only.
#pragma once

#include <cstdint>

namespace halvek::fx
{
struct Smoothed
{
    // The smoothing request of a block (a module's rampMode): its own ramp length, at once, or
    // over the request's count.
    enum Mode : std::int32_t
    {
        automatic = 0,
        jump = 1,
        ramp = 2
    };

    double sampleRate = 48000.0;
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;           // change per sample of the running ramp
    std::int32_t remaining = 0;  // samples left in the running ramp; 0 = settled (current == target)
    std::int32_t rampLength = 0; // the value's own ramp length in samples (mode `automatic`)

    // Takes the owner's rate and ramp length and settles at the target.
    void prepare (double rate, std::int32_t ownRampLength) noexcept;

    // Sets the value at once: target and current; no ramp.
    void jumpTo (float x) noexcept;

    // A new target under a smoothing request (`mode`, and `count` samples for mode `ramp`). A
    // new ramp starts from `current`; a mode outside 0..2 changes nothing.
    void setTarget (std::int32_t mode, std::int32_t count, float x) noexcept;

    // Moves n samples along the ramp.
    void advance (std::int32_t n) noexcept;

    bool ramping() const noexcept { return remaining > 0; }
};
} // namespace halvek::fx
