// Load progress counters of the kit host: the sample pool adds to them and never reads them.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvek::drums
{
struct LoadProgress
{
    std::atomic<std::uint32_t> samplesObtained { 0 };
    std::atomic<std::uint64_t> bytesLoaded { 0 };
};
} // namespace halvek::drums
