// What the render hands every insert module for one block: how to move to newly set parameter
// values, and whether pending changes wait.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
struct BlockContext
{
    std::uint8_t rampMode = 0;   // 0 the module's own smoothing, 1 jump, 2 ramp over rampLength
    std::int32_t rampLength = 0; // samples
    bool freeze = false;
    std::array<std::int32_t, 2> reserved{};
};
} // namespace halvek::fx
