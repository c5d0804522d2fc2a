// One 64-byte-aligned block carved into fixed records before playback, so that the audio thread
// never allocates.
#pragma once

#include "core/memory/HugePageBlock.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace halvek::sampler
{
class EngineArena
{
public:
    EngineArena() = default;
    ~EngineArena();
    EngineArena (const EngineArena&) = delete;
    EngineArena& operator= (const EngineArena&) = delete;

    // Allocates the zeroed block once, from `from` while it has room (it must outlive the arena),
    // else from the heap; throws std::bad_alloc.
    void reserve (std::size_t bytes, HugePageBlock* from = nullptr);

    // Room for `count` objects of T, aligned for T, value-initialised. Throws std::bad_alloc when
    // the arena is missing or too small.
    template <typename T> T* carve (std::size_t count)
    {
        const std::size_t alignment = alignof (T) < 8 ? 8 : alignof (T);
        const std::size_t start = (used + alignment - 1) / alignment * alignment;
        if (base == nullptr || start + count * sizeof (T) > capacity)
            throw std::bad_alloc();
        auto* first = reinterpret_cast<T*> (base + start);
        for (std::size_t i = 0; i < count; ++i)
            new (first + i) T{};
        used = start + count * sizeof (T);
        return first;
    }

    std::size_t capacity = 0;
    std::size_t used = 0;
    std::uint8_t* base = nullptr;

private:
    HugePageBlock* block = nullptr; // where `base` came from; none: the heap
    void release() noexcept;
};
} // namespace halvek::sampler
