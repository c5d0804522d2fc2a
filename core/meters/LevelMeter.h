// Per-channel meter ballistics over a peak source: a level that jumps up to each new peak and falls
// back exponentially, optional held peaks, and a clip flag per channel. A plain value owned by what
// draws it. Message thread only; the only shared state is the source's slots, taken by exchange.
#pragma once

#include "core/meters/PeakSource.h"

#include <cstdint>
#include <vector>

namespace halvek
{
class LevelMeter
{
public:
    LevelMeter() = default;
    explicit LevelMeter (PeakSource* peaks) { attach (peaks); }

    // Binds the meter to a source (or to none): every per-channel list gets the source's channel
    // count (0 for none) filled with zeros, and every pending peak is taken and dropped, so a peak
    // from before the attach never shows. The only call that allocates.
    void attach (PeakSource* peaks);
    // One ballistics step; nothing without a source or channel.
    void update (bool takeInput, float decay, float elapsedSeconds) noexcept;
    // The time-driven step of a user-interface tick at `nowMs` milliseconds.
    void tick (double nowMs) noexcept;

    PeakSource* source() const noexcept { return peakSource; }
    int channels() const noexcept { return (int)levels.size(); }

    // The five lists always have the channel count of the source at the last attach.
    std::vector<float> levels;            // linear amplitude, 1 = full scale
    std::vector<float> holds;             // held peak per channel
    std::vector<float> holdTimes;         // seconds the current hold has been kept
    std::vector<std::int32_t> clipCounts; // updates since the channel last clipped
    std::vector<std::uint8_t> clipFlags;
    float releaseTime = 0.32f; // seconds: time constant of the fall
    double lastTick = 0.0;     // nowMs of the previous tick
    float holdLength = 0.0f;   // seconds a hold is kept before it falls
    std::int32_t clipHoldTicks = 0;
    float clipThreshold = 1.0f;
    bool fallingHold = true;
    bool stickyClip = true;
    bool holdOn = false;

private:
    PeakSource* peakSource = nullptr;
};
} // namespace halvek
