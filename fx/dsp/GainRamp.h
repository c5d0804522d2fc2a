// A smoothed gain that moves to a new target geometrically (constant ratio per sample, so a level
// change in dB is linear in time), linearly over a given length, or at once. Rendered per block.
// The gain-type parameters of the insert kinds move through it, so that a step of a knob or of
// the host's automation never changes the level in one sample.
#pragma once

#include <cstdint>

namespace halvek::fx
{
class GainRamp
{
public:
    // Samples of the own ramp (mode 0); set by the owner (0.02 s at the playback rate).
    std::int32_t rampLength = 0;
    // The own ramp is linear, for a weight that may reach 0 (a mix), instead of geometric.
    bool linearOwnRamp = false;

    // The own ramp's length for a rate: 20 ms.
    static std::int32_t ownLengthAt (double sampleRate) noexcept;

    void jumpTo (float value) noexcept;
    // Mode 0: geometric (or linear, as set) over rampLength; 1: jump; 2: linear over `frames`
    // (jump when ≤ 0).
    void setTarget (std::int32_t mode, std::int32_t frames, float value) noexcept;
    // Writes the next n values.
    void render (float* out, int n) noexcept;
    // Multiplies the next n samples of `x` by the ramp's values. Two channels that share a ramp
    // each take a copy of it; the ramp itself then takes the last copy.
    void apply (float* x, int n) noexcept;
    // The values in runs of at most `chunk`: for loops that need each sample's value.
    static constexpr int chunk = 64;

    float target() const noexcept { return goal; }
    bool ramping() const noexcept { return remaining > 0; }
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
