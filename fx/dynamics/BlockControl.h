// The part of the host's per-block context that an insert reads: how it moves to newly set
// parameter values in the next block, and whether pending changes wait. The insert module wrapper
// copies its base fields here before each block (the host has already forced a jump after
// construction, prepare and reset).
#pragma once

#include <cstdint>

namespace halvek::fx
{
struct BlockControl
{
    std::uint8_t rampMode = 0;   // 0 own smoothing (over the next block), 1 jump, 2 over rampLength
    std::int32_t rampLength = 0; // samples, for mode 2
    bool freeze = false;         // leave pending parameter changes for a later block
};
} // namespace halvek::fx
