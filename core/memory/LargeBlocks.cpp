// The mapping threshold of glibc's allocator; elsewhere nothing to set.
#include "core/memory/LargeBlocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvek
{
bool keepLargeBlocksMapped() noexcept
{
#if defined(__GLIBC__)
    // Setting the threshold also ends its sliding upwards.
    return ::mallopt (M_MMAP_THRESHOLD, (int)largeBlockBytes) == 1;
#else
    return false;
#endif
}
} // namespace halvek
