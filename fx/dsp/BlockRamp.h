// A parameter ramp that spans whole host blocks: in the module's own smoothing a new target is
// reached at the end of the next block, under a ramp request over the request's count, and a jump
// request takes it at once. Audio thread only.
#pragma once

#include <cstdint>

namespace halvek::fx
{
class BlockRamp
{
public:
    // The block's smoothing request (a module's rampMode): own smoothing, jump, ramp over count.
    void setTarget (std::int32_t mode, std::int32_t count, double x) noexcept;

    // Start of a block of n samples: a ramp waiting for its block takes n as its length.
    void beginBlock (std::int32_t n) noexcept;
    // The value after t samples of the block (t counts from 1).
    double valueAfter (std::int32_t t) const noexcept;
    // End of a block of n samples.
    void endBlock (std::int32_t n) noexcept;

    double targetValue() const noexcept { return target; }
    // True between beginBlock and endBlock when the value changes within the block.
    bool moving() const noexcept { return rampLeft > 0; }

private:
    double reached() const noexcept;

    double start = 1.0, target = 1.0;
    std::int32_t position = 0;
    std::int32_t length = 0; // 0: no ramp; -1: the ramp spans the next block
    double blockStart = 1.0, step = 0.0;
    std::int32_t rampLeft = 0; // ramp samples in the current block
};
} // namespace halvek::fx
