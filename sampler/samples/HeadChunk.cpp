// The aligned arenas of preloaded heads.
#include "sampler/samples/HeadChunk.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace halvek::sampler
{
namespace
{
// WAV heads are small (a preload of one channel is about 100 KB), so they share arenas: a slice
// keeps its whole arena alive, and 8 MiB bounds what one surviving head can hold on to.
constexpr std::uint64_t wavArenaBytes = 8u << 20;

std::uint8_t* mapHugeAligned (std::uint64_t bytes)
{
    const auto page = HeadChunk::hugePageBytes;
    const auto span = bytes + page;
    void* mapped = ::mmap (nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t> (mapped);
    const auto aligned = (start + page - 1) & ~(std::uintptr_t) (page - 1);
    // The unaligned ends go back at once; what stays is `bytes` from a 2 MiB boundary.
    if (aligned > start)
        ::munmap (mapped, aligned - start);
    if (const auto end = start + span, kept = aligned + bytes; end > kept)
        ::munmap (reinterpret_cast<void*> (kept), end - kept);
    // Only advice: without transparent huge pages the arena works as well, page by page.
    ::madvise (reinterpret_cast<void*> (aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*> (aligned);
}
} // namespace

void HeadChunk::Free::operator() (std::uint8_t* p) const
{
    if (mappedBytes > 0)
        ::munmap (p, mappedBytes);
    else
        std::free (p);
}

HeadChunk::HeadChunk (std::uint64_t capacityBytes) : capacity (capacityBytes)
{
    const auto bytes = roundUpTo64 (std::max<std::uint64_t> (capacityBytes, 1));
    if (bytes >= hugePageBytes)
    {
        const auto mappedBytes = (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1);
        memory = std::unique_ptr<std::uint8_t, Free> (mapHugeAligned (mappedBytes), Free { mappedBytes });
    }
    else
    {
        auto* p = static_cast<std::uint8_t*> (std::aligned_alloc (alignment, bytes));
        if (p == nullptr)
            throw std::bad_alloc();
        memory.reset (p);
    }
    base = memory.get();
}

HeadSlice carveHead (std::weak_ptr<HeadChunk>& current, std::uint64_t bytes, std::uint64_t arenaBytes)
{
    if (auto arena = current.lock())
    {
        const auto start = roundUpTo64 (arena->used);
        if (arena->capacity >= bytes + start)
        {
            arena->used = start + bytes;
            return { arena, arena->base + start };
        }
    }
    auto arena = std::make_shared<HeadChunk> (std::max (bytes + 64, arenaBytes));
    arena->used = bytes;
    current = arena;
    return { arena, arena->base };
}

HeadSlice carveWavHead (std::uint64_t bytes)
{
    static std::mutex mutex;
    static std::weak_ptr<HeadChunk> current;
    const std::lock_guard lock (mutex);
    return carveHead (current, bytes, wavArenaBytes);
}
} // namespace halvek::sampler
