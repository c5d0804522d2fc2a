// The mapping threshold of glibc's allocator; elsewhere nothing to set.
#include "core/memory/LargeBlocks.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvek
{
namespace
{
std::atomic<bool> processOwned{false};
} // namespace

bool keepLargeBlocksMapped() noexcept
{
    processOwned.store (true);
#if defined(__GLIBC__)
    // Setting the threshold also ends its sliding upwards.
    return ::mallopt (M_MMAP_THRESHOLD, (int)largeBlockBytes) == 1;
#else
    return false;
#endif
}

void returnFreeMemory() noexcept
{
#if defined(__GLIBC__)
    if (processOwned.load())
        (void)::malloc_trim (0);
#endif
}
} // namespace halvek
