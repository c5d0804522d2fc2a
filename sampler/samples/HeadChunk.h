// An arena shared by preloaded heads (those of one sample pack, or the process's WAV heads): 64-byte
// aligned, carved in 64-byte aligned slices, freed with the last sample that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace halvek
{
class HugePageBlock;
}

namespace halvek::sampler
{
struct HeadChunk
{
    static constexpr std::size_t alignment = 64;
    // Arenas of at least this size lie in a block of 2 MiB pages: a load then takes one page
    // fault per 2 MiB of heads instead of one per 4 KiB.
    static constexpr std::uint64_t hugePageBytes = 2u << 20;

    explicit HeadChunk (std::uint64_t capacityBytes);
    ~HeadChunk();

    // Hands the whole pages past `used` back to the system: pages no slice was carved from stop
    // counting as resident (a 2 MiB page carved in part is split), and read as zeros when carved
    // from later. The caller serialises it with carveHead on this arena.
    void releaseUnused() noexcept;

    std::uint64_t capacity = 0, used = 0;
    std::uint8_t* base = nullptr;

private:
    struct Free
    {
        void operator() (std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> memory; // a small arena
    std::unique_ptr<HugePageBlock> pages; // a large one
};

inline std::uint64_t roundUpTo64 (std::uint64_t n) { return (n + 63) & ~std::uint64_t (63); }

struct HeadSlice
{
    std::shared_ptr<HeadChunk> arena;
    std::uint8_t* bytes = nullptr;
};

// A 64-byte aligned slice of `bytes` from the arena `current` when it is alive and has room, else
// from a new arena of max(bytes + 64, arenaBytes) bytes, which becomes `current`. The caller
// serialises the calls that share one `current`. Throws std::bad_alloc.
HeadSlice carveHead (std::weak_ptr<HeadChunk>& current, std::uint64_t bytes, std::uint64_t arenaBytes);

// A slice for the head of a WAV file, from arenas the whole process shares. Any thread.
HeadSlice carveWavHead (std::uint64_t bytes);

// Releases the unused pages of the process's current WAV head arena (HeadChunk::releaseUnused),
// once a load has carved the heads it needs. Any thread.
void releaseUnusedWavHeadRoom() noexcept;
} // namespace halvek::sampler
