// Asking the caches early for the stored frames a channel's next read will convert. A voice reads
// each of its channels a chunk at a time, from heads and rings far larger than the caches; the
// lines of the next chunk, asked for as this one is read, arrive while the rest of the block
// renders, and the next read finds them in the caches instead of waiting on memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace halvek::sampler
{
// Frames asked for past the end of each read: one chunk of the natural slots' grid and one block
// of the render tool, so that the next read of the channel finds them whatever the block splits
// (SlotBank asserts that its grid agrees).
constexpr int readAheadFrames = 512;

// Asks for every cache line of [from, from + bytes) without waiting for any; a prefetch never
// faults, so it may name memory the caller does not own. Audio thread: no lock, no allocation.
inline void prefetchBytes (const void* from, std::size_t bytes) noexcept
{
    if (bytes == 0)
        return;
    constexpr std::uintptr_t line = 64;
    const auto first = reinterpret_cast<std::uintptr_t> (from) & ~(line - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (from) + bytes;
    for (auto at = first; at < end; at += line)
        __builtin_prefetch (reinterpret_cast<const void*> (at), 0, 3);
}

// A run of bytes of a ring, from its start.
struct RingRun
{
    std::size_t offset = 0, bytes = 0;
};

// Where frames [from, to) of a ring of `ringFrames` frames of `frameBytes` bytes each lie: one run,
// or two where they wrap (the second from the ring's start). At most one ring's worth.
inline std::array<RingRun, 2> ringRuns (std::int64_t from, std::int64_t to, int ringFrames,
                                        int frameBytes) noexcept
{
    std::array<RingRun, 2> runs{};
    if (to <= from || from < 0 || ringFrames <= 0)
        return runs;
    const auto frames = (std::size_t)std::min<std::int64_t> (to - from, ringFrames);
    const auto at = (std::size_t) (from % ringFrames);
    const auto first = std::min (frames, (std::size_t)ringFrames - at);
    runs[0] = {at * (std::size_t)frameBytes, first * (std::size_t)frameBytes};
    runs[1] = {0, (frames - first) * (std::size_t)frameBytes};
    return runs;
}
} // namespace halvek::sampler
