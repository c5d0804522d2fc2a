// The large-block policy: once set, a large block freed and allocated again is still a mapping of
// its own (glibc would otherwise serve the second from its arena, and keep it resident when freed),
// and freeing it gives its bytes back to the system.
#include "core/memory/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvek
{
namespace
{
#if defined(__GLIBC__)
void* volatile kept = nullptr; // keeps the compiler from pairing away an allocation and its free

std::size_t mappedBytes()
{
    return ::mallinfo2().hblkhd;
}

void* touched (std::size_t bytes)
{
    void* p = std::malloc (bytes);
    std::memset (p, 1, bytes);
    kept = p;
    return p;
}

TEST (LargeBlocksTest, LargeBlocksStayMappingsOfTheirOwnAfterOneIsFreed)
{
    ASSERT_TRUE (keepLargeBlocksMapped());
    constexpr std::size_t large = std::size_t{1} << 20;
    std::free (touched (large)); // without the policy this raises the threshold past `large`

    const auto before = mappedBytes();
    void* again = touched (large);
    EXPECT_GE (mappedBytes() - before, large);
    std::free (again);
    EXPECT_EQ (mappedBytes(), before);

    void* small = touched (largeBlockBytes / 4);
    EXPECT_EQ (mappedBytes(), before); // small blocks stay in the arenas
    std::free (small);
}
#else
TEST (LargeBlocksTest, OtherAllocatorsHaveNoSetting)
{
    EXPECT_FALSE (keepLargeBlocksMapped());
}
#endif
} // namespace
} // namespace halvek
