// Load progress counters of one kit load: the load job stores how many sample files it expects, the
// sample pool adds what it obtains and never reads them, the kit host reads them for the editor.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvek::drums
{
struct LoadProgress
{
    std::atomic<std::uint32_t> samplesObtained{0};
    std::atomic<std::uint64_t> bytesLoaded{0};
    std::atomic<std::int32_t> samplesExpected{0};
};
} // namespace halvek::drums
