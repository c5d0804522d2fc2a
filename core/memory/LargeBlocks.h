// The process's policy for large heap blocks, set by a program that owns its process (a tool or the
// application, never a plug-in inside a host). A kit load allocates and frees many buffers of a few
// hundred kilobytes (decoded takes, band splits, whole files); glibc's allocator raises its mapping
// threshold each time such a mapped block is freed, after which the same buffers come from its
// arenas and stay resident once freed, tens of megabytes that the render then keeps. Fixing the
// threshold keeps every large block a mapping of its own, returned to the system when freed.
#pragma once

#include <cstddef>

namespace halvek
{
// Blocks of at least this size are mapped on their own (heap blocks below it, freed, come back
// to the system through returnFreeMemory()).
inline constexpr std::size_t largeBlockBytes = std::size_t{256} << 10;

// Fixes the threshold at largeBlockBytes; false where the allocator has no such setting.
bool keepLargeBlocksMapped() noexcept;

// Hands the allocator's free memory back to the system (every arena of glibc's allocator: what a
// kit load's workers freed stays resident otherwise). Takes a few milliseconds: for the threads
// that load and free kits. Only in a process whose program called keepLargeBlocksMapped(); else
// nothing.
void returnFreeMemory() noexcept;
} // namespace halvek
