// The aligned arenas of preloaded heads.
#include "sampler/samples/HeadChunk.h"

#include "core/memory/HugePageBlock.h"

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
} // namespace

void HeadChunk::Free::operator() (std::uint8_t* p) const { std::free (p); }

HeadChunk::HeadChunk (std::uint64_t capacityBytes) : capacity (capacityBytes)
{
    const auto bytes = roundUpTo64 (std::max<std::uint64_t> (capacityBytes, 1));
    if (bytes >= hugePageBytes)
    {
        pages = std::make_unique<HugePageBlock> ((std::size_t) bytes);
        base = static_cast<std::uint8_t*> (pages->take ((std::size_t) bytes, alignment));
    }
    else
    {
        memory.reset (static_cast<std::uint8_t*> (std::aligned_alloc (alignment, bytes)));
        base = memory.get();
    }
    if (base == nullptr)
        throw std::bad_alloc();
}

HeadChunk::~HeadChunk() = default;

void HeadChunk::releaseUnused() noexcept
{
    // Only a large arena holds untouched room worth a call: a small one is in 4 KiB pages, touched
    // only where carved.
    if (pages == nullptr || base == nullptr)
        return;
    constexpr std::uintptr_t page = 4096;
    const auto start =
        (reinterpret_cast<std::uintptr_t> (base) + (std::uintptr_t)used + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t> (base) + (std::uintptr_t)capacity) & ~(page - 1);
    if (start < end)
        (void)::madvise (reinterpret_cast<void*> (start), end - start, MADV_DONTNEED);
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

namespace
{
// The process's current WAV head arena, and what serialises carving from it.
struct WavArenas
{
    std::mutex mutex;
    std::weak_ptr<HeadChunk> current;
};

WavArenas& wavArenas()
{
    static WavArenas arenas;
    return arenas;
}
} // namespace

HeadSlice carveWavHead (std::uint64_t bytes)
{
    auto& arenas = wavArenas();
    const std::lock_guard lock (arenas.mutex);
    return carveHead (arenas.current, bytes, wavArenaBytes);
}

void releaseUnusedWavHeadRoom() noexcept
{
    auto& arenas = wavArenas();
    const std::lock_guard lock (arenas.mutex);
    if (const auto arena = arenas.current.lock())
        arena->releaseUnused();
}
} // namespace halvek::sampler
