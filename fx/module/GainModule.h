// The simplest insert: a fixed gain with an optional latency, for tests of insert chains, bypass
// crossfades, mono chains and delay compensation.
#pragma once

#include "fx/module/Module.h"

#include <cstdint>
#include <vector>

namespace halvek::fx
{
class GainModule : public Module
{
public:
    // `latency` frames of delay (at most 16384); `monoCapable` lets it process a mono bus in mono.
    explicit GainModule (float gain = 1.0f, std::int32_t latency = 0, bool monoCapable = true);

    void prepare (double, std::int32_t) override {}
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    bool processMono (float* mono, std::int32_t frames) noexcept override;
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    std::int32_t latencySamples() const noexcept override { return latency; }
    void reset() noexcept override;
    // Rests once its delay holds nothing but silence.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return quietFrames >= latency; }

    float gain;
    std::int32_t processed = 0; // calls of process() and processMono()
    std::int32_t monoCalls = 0;

private:
    void delay (float* buffer, std::vector<float>& line, std::int32_t frames) noexcept;

    std::int32_t latency;
    bool monoCapable;
    std::vector<float> lineLeft, lineRight;
    std::int32_t writeLeft = 0, writeRight = 0;
};
} // namespace halvek::fx
