// A whole-frame delay of a buffer in place through a ring: the mixer's alignment delays and the
// dry paths of insert crossfades. Audio thread; the ring is sized before playback.
#pragma once

#include "core/memory/HugePageAllocator.h"

#include <cstdint>
#include <vector>

namespace halvek::sampler
{
struct DelayLine
{
    // The engine's own lines lie in its 2 MB pages: every block writes to each of them.
    std::vector<float, HugePageAllocator<float>> ring;
    std::int32_t write = 0;

    // Replaces each frame by the one written `delay` frames earlier (at most the ring's length
    // minus one, and 16384); a delay below 1 only records the buffer. A ring of fewer than two
    // frames does nothing.
    static void process (DelayLine& line, float* buffer, int frames, int delay) noexcept;
};
} // namespace halvek::sampler
