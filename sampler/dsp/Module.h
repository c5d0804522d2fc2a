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
    // Current and largest latency in samples; read off the audio thread and on table adoption.
    virtual std::int32_t latencySamples() const noexcept { return 0; }
    virtual std::int32_t maxLatencySamples() const noexcept { return latencySamples(); }
    virtual void reset() noexcept {}
    // Message thread: the module's periodic housekeeping.
    virtual void housekeeping() {}

    bool jumpNext = true; // the next processing jumps to the settings
    bool inactive = false;
};
} // namespace halvek::fx
