// Populating pages with madvise, where the kernel has it (Linux 5.14 on).
#include "core/memory/PopulatePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace halvek
{
void populatePages (void* data, std::size_t bytes) noexcept
{
    if (bytes >= populatedBlockBytes)
        makePagesPresent (data, bytes);
}

void makePagesPresent (void* data, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    if (data == nullptr || bytes == 0)
        return;
    static const auto pageBytes = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    // The pages holding the block: every page under it is part of the same writable mapping.
    const auto first = reinterpret_cast<std::uintptr_t> (data) & ~(pageBytes - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (data) + bytes;
    (void)::madvise (reinterpret_cast<void*> (first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}
} // namespace halvek
