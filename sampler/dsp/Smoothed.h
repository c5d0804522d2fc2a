// A float value that moves linearly toward its target: the gain slots of the engine and the
// parameters of insert modules ramp through it.
#pragma once

#include <cstdint>

namespace halvek::fx
{
struct Smoothed
{
    enum Mode : std::int32_t { automatic = 0, jump = 1, ramp = 2 };

    double sampleRate = 48000.0;
    float target = 0.0f;
    float current = 0.0f;
    double currentA = 0.0, currentB = 0.0; // kept equal to `current`
    float step = 0.0f;
    float alternateStep = 0.0f;
    bool alternate = false; // `alternateStep` is used while set
    std::int32_t remaining = 0;
    std::int32_t rampLength = 0; // the value's own ramp length in frames

    // Sets the value at once: target, current and copies; no ramp.
    void jumpTo (float x) noexcept;

    // A new target under a smoothing instruction: `mode` and the instruction's ramp frames.
    void setTarget (std::int32_t mode, std::int32_t rampFrames, float x) noexcept;

    // Moves n frames along the ramp.
    void advance (std::int32_t n) noexcept;
};
} // namespace halvek::fx
