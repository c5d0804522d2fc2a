// Aligned allocation of the engine arenas.
#include "sampler/engine/EngineArena.h"

#include "core/memory/PopulatePages.h"

#include <cstring>

namespace halvek::sampler
{
// Gives the arena one zeroed block, from the given page block when that has room and otherwise
// from the heap. The source is remembered, so that release, which also runs before a new reserve,
// frees it the matching way.
void EngineArena::reserve (std::size_t bytes, HugePageBlock* from)
{
    release();
    base = from != nullptr ? static_cast<std::uint8_t*> (from->take (bytes, 64)) : nullptr;
    block = base != nullptr ? from : nullptr;
    if (block == nullptr)
        base = static_cast<std::uint8_t*> (::operator new (bytes, std::align_val_t (64)));
    populatePages (base, bytes);
    std::memset (base, 0, bytes);
    capacity = bytes;
}

EngineArena::~EngineArena()
{
    release();
}

void EngineArena::release() noexcept
{
    if (block != nullptr)
        block->giveBack (base, capacity);
    else if (base != nullptr)
        ::operator delete (base, std::align_val_t (64));
    // Cleared pointers make a second release do nothing.
    block = nullptr;
    base = nullptr;
    capacity = used = 0;
}
} // namespace halvek::sampler
