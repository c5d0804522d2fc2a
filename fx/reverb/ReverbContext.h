// What the insert host tells a reverb before each block: how to move to newly set parameters
// (0 its own smoothing, 1 jump, 2 ramp over rampLength samples) and whether to leave pending
// changes unapplied.
#pragma once

#include <cstdint>

namespace halvek::fx
{
struct ReverbContext
{
    std::uint8_t rampMode = 0;
    std::int32_t rampLength = 0;
    bool freeze = false;
};
} // namespace halvek::fx
