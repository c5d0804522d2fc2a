// A smoothed gain that moves to a new target geometrically (constant ratio per sample, so a level
// change in dB is linear in time), linearly over a given length, or at once. Rendered per block.
#pragma once

#include <cstdint>

namespace halvek::fx
{
class GainRamp
{
public:
    // Samples of the geometric ramp; set by the owner (0.02 s at the playback rate).
    std::int32_t rampLength = 0;

    void jumpTo (float value) noexcept;
    // Mode 0: geometric over rampLength; 1: jump; 2: linear over `frames` (jump when ≤ 0).
    void setTarget (std::int32_t mode, std::int32_t frames, float value) noexcept;
    // Writes the next n values.
    void render (float* out, int n) noexcept;

    float target() const noexcept { return goal; }
    float current() const noexcept { return value; }

private:
    static constexpr int group = 32;

    float goal = 1.0f;
    float value = 1.0f;
    std::int32_t remaining = 0;
    bool geometric = false;
    float step = 0.0f;        // linear
    float powers[group] = {}; // geometric: f¹ … f³²
    float base = 1.0f;        // geometric: the value before the current group
    int inGroup = 0;
};
} // namespace halvek::fx
