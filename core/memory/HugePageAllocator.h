// A standard allocator whose storage comes from a HugePageBlock while the block has room, else
// from the heap, so that long-lived buffers which are read and written every block lie in 2 MB
// pages. Nothing taken from the block is returned to it: the block must outlive every container
// that allocates from it.
#pragma once

#include "core/memory/HugePageBlock.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace halvek
{
template <typename T> struct HugePageAllocator
{
    using value_type = T;
    // A container moved or swapped keeps the storage it had with the allocator that can free it.
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    HugePageBlock* block = nullptr; // none: the heap alone

    HugePageAllocator() noexcept = default;
    explicit HugePageAllocator (HugePageBlock* from) noexcept : block (from) {}
    template <typename U> HugePageAllocator (const HugePageAllocator<U>& other) noexcept : block (other.block)
    {
    }

    T* allocate (std::size_t n)
    {
        if (block != nullptr)
            if (void* room = block->take (n * sizeof (T), alignof (T)))
                return static_cast<T*> (room);
        return static_cast<T*> (::operator new (n * sizeof (T)));
    }
    void deallocate (T* p, std::size_t n) noexcept
    {
        if (block == nullptr || !block->owns (p))
            ::operator delete (p);
        else
            block->giveBack (p, n * sizeof (T));
    }
    template <typename U> bool operator== (const HugePageAllocator<U>& other) const noexcept
    {
        return block == other.block;
    }
};
} // namespace halvek
