// The insert effect interface as the engine sees it: in-place stereo processing, meters, latency
// and reset. Implementations belong to the insert catalogue.
#pragma once

#include <cstdint>

namespace halvek::fx
{
class Module
{
public:
    virtual ~Module() = default;

    // Audio thread: processes `frames` frames of the pair in place.
    virtual void process (float* left, float* right, std::int32_t frames) noexcept = 0;
    // Audio thread: called instead of process() while the module is inactive.
    virtual void resetMeters() noexcept {}
    // Audio thread: mono processing of a mono bus's signal in place; false when the module
    // needs both channels (the render then runs process() on a stereo copy).
    virtual bool processMono (float* mono, std::int32_t frames) noexcept
    {
        (void) mono;
        (void) frames;
        return false;
    }
    // Audio thread: called instead of process() while the user bypasses the module (latency kept).
    virtual void processBypassed (float* left, float* right, std::int32_t frames) noexcept
    {
        (void) left;
        (void) right;
        (void) frames;
    }
    // Current and largest latency in samples; read off the audio thread and on table adoption.
    virtual std::int32_t latencySamples() const noexcept { return 0; }
    virtual std::int32_t maxLatencySamples() const noexcept { return latencySamples(); }
    virtual void reset() noexcept {}
    // Message thread: the module's periodic housekeeping.
    virtual void housekeeping() {}

    bool jumpNext = true; // the next processing jumps to the settings
    bool inactive = false;
    bool bypassed = false; // the user's bypass of the insert
    // The smoothing instruction of the module's next processing (mode 0 none, 1 jump, 2 ramp).
    std::uint8_t instructionMode = 0;
    std::int32_t instructionRamp = 0;
    bool instructionChanging = false;
};
} // namespace halvek::fx
