// Containers on a huge-page block: storage comes from the block while it has room and from the
// heap after, and a container that is move-assigned or swapped keeps the storage it had,
// freed only where it came from.
#include "core/memory/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#ifdef HALVEK_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace halvek
{
namespace
{
using Floats = std::vector<float, HugePageAllocator<float>>;

#ifdef HALVEK_POISON_BLOCKS
// Storage a container has left, in the block, is unaddressable as freed heap storage would be.
TEST (HugePageAllocatorTest, StorageLeftInTheBlockIsUnaddressable)
{
    HugePageBlock block (HugePageBlock::pageBytes);
    Floats grown{HugePageAllocator<float> (&block)};
    grown.assign (1000, 1.0f);
    const float* left = grown.data();
    grown.resize (2000);
    ASSERT_TRUE (block.owns (grown.data()));
    EXPECT_TRUE (__asan_address_is_poisoned (left));
    EXPECT_TRUE (__asan_address_is_poisoned (left + 999));
    EXPECT_FALSE (__asan_address_is_poisoned (grown.data() + 1999));
    const float* gone = grown.data();
    grown = Floats{};
    EXPECT_TRUE (__asan_address_is_poisoned (gone));
}
#endif

TEST (HugePageAllocatorTest, StorageComesFromTheBlockWhileItHasRoomAndFromTheHeapAfter)
{
    HugePageBlock block (HugePageBlock::pageBytes);
    std::vector<Floats> vectors;
    for (int i = 0; i < 4; ++i)
    {
        auto& v = vectors.emplace_back (HugePageAllocator<float> (&block));
        v.assign (200000, (float)i); // 800 KB: the third no longer fits the 2 MB block
    }
    EXPECT_TRUE (block.owns (vectors[0].data()));
    EXPECT_TRUE (block.owns (vectors[1].data()));
    EXPECT_FALSE (block.owns (vectors[2].data()));
    EXPECT_FALSE (block.owns (vectors[3].data()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (vectors[(std::size_t)i][199999], (float)i);

    Floats alone; // no block: the heap
    alone.assign (1000, 1.0f);
    EXPECT_FALSE (block.owns (alone.data()));
    vectors[1].resize (300000); // outgrows its piece: the heap, the block's piece left to the block
    EXPECT_FALSE (block.owns (vectors[1].data()));
    EXPECT_EQ (vectors[1][199999], 1.0f);
    vectors.clear();
}

// A record is often made empty on the block and then filled, or handed between containers: each
// way must leave its storage in the block.
TEST (HugePageAllocatorTest, MovedAssignedAndSwappedContainersKeepTheBlocksStorage)
{
    HugePageBlock block (HugePageBlock::pageBytes);
    struct Case
    {
        const char* name;
        void (*hand) (Floats& onBlock, Floats& target);
    };
    const Case cases[] = {
        {"move-assigned", [] (Floats& onBlock, Floats& target) { target = std::move (onBlock); }},
        {"swapped", [] (Floats& onBlock, Floats& target) { std::swap (onBlock, target); }},
    };
    for (const auto& c : cases)
    {
        Floats target;
        target.assign (100, 2.0f); // heap storage, to be freed by the heap
        {
            Floats onBlock{HugePageAllocator<float> (&block)};
            c.hand (onBlock, target);
        }
        target.assign (50000, 3.0f);
        EXPECT_TRUE (block.owns (target.data())) << c.name;
        EXPECT_EQ (target[49999], 3.0f) << c.name;
    }
}
} // namespace
} // namespace halvek
