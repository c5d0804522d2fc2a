// Populating fresh pages: every page under a block becomes present with its contents kept, small
// blocks are left alone, and the vector helpers give what assign and resize give.
#include "core/memory/PopulatePages.h"

#include "core/memory/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace halvek
{
namespace
{
class PopulatePagesTest : public ::testing::Test
{
protected:
    const std::size_t page = (std::size_t)::sysconf (_SC_PAGESIZE);
    const std::size_t bytes = 256 * page;
    unsigned char* block = nullptr;

    void SetUp() override
    {
        void* p = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE (p, MAP_FAILED);
        block = static_cast<unsigned char*> (p);
        (void)::madvise (block, bytes, MADV_NOHUGEPAGE); // pages of one size, counted one by one
        if (::madvise (block, page, MADV_POPULATE_WRITE) != 0)
            GTEST_SKIP() << "the kernel cannot populate pages";
        ASSERT_EQ (::madvise (block, page, MADV_DONTNEED), 0);
    }

    void TearDown() override
    {
        if (block != nullptr)
            ::munmap (block, bytes);
    }

    std::size_t residentPages (std::size_t first, std::size_t count) const
    {
        std::vector<unsigned char> flags (count);
        if (::mincore (block + first * page, count * page, flags.data()) != 0)
            return 0;
        std::size_t resident = 0;
        for (const auto flag : flags)
            resident += flag & 1;
        return resident;
    }
};

TEST_F (PopulatePagesTest, EveryPageUnderTheBlockIsPresentWithItsContentsKept)
{
    std::memset (block + 3 * page, 0x5a, page); // one page written before
    ASSERT_EQ (residentPages (0, 256), 1u);

    // A block that starts and ends inside pages: the pages holding its ends count too.
    populatePages (block + page + 100, 200 * page);
    EXPECT_EQ (residentPages (1, 201), 201u);
    EXPECT_EQ (residentPages (0, 1) + residentPages (202, 54), 0u);
    for (std::size_t i = 0; i < 202 * page; ++i)
        ASSERT_EQ (block[i], i / page == 3 ? 0x5a : 0) << "byte " << i;
}

TEST_F (PopulatePagesTest, SmallBlocksAreLeftToFault)
{
    populatePages (block, populatedBlockBytes - 1);
    populatePages (nullptr, bytes);
    EXPECT_EQ (residentPages (0, 256), 0u);
}

TEST (PopulatedVectors, GiveWhatAssignAndResizeGive)
{
    std::vector<float> grown (10, 2.0f);
    assignPopulated (grown, 100000, 0.5f);
    EXPECT_EQ (grown, std::vector<float> (100000, 0.5f));

    std::vector<float> kept;
    kept.reserve (200000);
    const float* storage = kept.data();
    assignPopulated (kept, 150000, 1.0f);
    EXPECT_EQ (kept.data(), storage); // enough room: no new storage
    EXPECT_EQ (kept, std::vector<float> (150000, 1.0f));

    // New storage comes from the vector's own allocator.
    HugePageBlock block (HugePageBlock::pageBytes);
    std::vector<float, HugePageAllocator<float>> onBlock{HugePageAllocator<float> (&block)};
    assignPopulated (onBlock, 100000, 0.25f);
    EXPECT_TRUE (block.owns (onBlock.data()));
    EXPECT_TRUE (std::all_of (onBlock.begin(), onBlock.end(), [] (float x) { return x == 0.25f; }));

    std::vector<std::uint64_t> resized{7, 8, 9};
    resizePopulated (resized, 50000);
    ASSERT_EQ (resized.size(), 50000u);
    EXPECT_EQ (resized[0], 7u);
    EXPECT_EQ (resized[2], 9u);
    for (std::size_t i = 3; i < resized.size(); ++i)
        ASSERT_EQ (resized[i], 0u);
}
} // namespace
} // namespace halvek
