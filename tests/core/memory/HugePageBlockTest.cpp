// The shared block's bump pointer: aligned, disjoint, bounded pieces from any number of threads.
#include "core/memory/HugePageBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#ifdef HALVEK_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace halvek
{
namespace
{
#ifdef HALVEK_POISON_BLOCKS
// A touch past a record kept in the block, or of one given back, is reported as one past or into a
// freed heap block would be (to the 8 bytes AddressSanitizer marks at once).
TEST (HugePageBlockTest, RoomNotTakenAndPiecesGivenBackAreUnaddressable)
{
    // The block starts on a boundary of at least 64 bytes, so the first piece covers bytes 0 to 95
    // and the second, aligned to 64, starts at 128. Bytes 96 to 127 are padding that belongs to
    // neither.
    HugePageBlock block (HugePageBlock::pageBytes);
    auto* first = static_cast<unsigned char*> (block.take (96, 8));
    auto* second = static_cast<unsigned char*> (block.take (64, 64));
    ASSERT_EQ (second, first + 128);
    const struct
    {
        const unsigned char* at;
        bool unaddressable;
    } before[] = {{first, false},  {first + 95, false},  {first + 96, true},  {first + 127, true},
                  {second, false}, {second + 63, false}, {second + 64, true}, {first + 1000000, true}};
    for (const auto& c : before)
        EXPECT_EQ (__asan_address_is_poisoned (c.at) != 0, c.unaddressable) << c.at - first;
    // The write runs in a child process, so the parent's block is unchanged for the checks below.
    EXPECT_DEATH (second[64] = 1, "use-after-poison");

    block.giveBack (first, 96);
    EXPECT_TRUE (__asan_address_is_poisoned (first));
    EXPECT_TRUE (__asan_address_is_poisoned (first + 95));
    EXPECT_FALSE (__asan_address_is_poisoned (second));
    EXPECT_DEATH (first[10] = 1, "use-after-poison");
}
#endif

TEST (HugePageBlockTest, PiecesAreAlignedDisjointAndEndAtTheCapacity)
{
    // Sizes round up to 4096 bytes, so 5000 past a huge page becomes 8192. One and a half huge
    // pages is already a multiple of 4096, yet it becomes two whole ones.
    EXPECT_EQ (HugePageBlock (100).capacity(), 4096u);
    EXPECT_EQ (HugePageBlock (HugePageBlock::pageBytes + 5000).capacity(), HugePageBlock::pageBytes + 8192);
    EXPECT_EQ (HugePageBlock (HugePageBlock::pageBytes * 3 / 2).capacity(), 2 * HugePageBlock::pageBytes);
    HugePageBlock block (HugePageBlock::pageBytes - 1);
    ASSERT_EQ (block.capacity(), HugePageBlock::pageBytes);
    std::vector<std::pair<std::uintptr_t, std::size_t>> pieces;
    const std::size_t sizes[] = {3, 64, 1, 4096, 7, 100000};
    const std::size_t alignments[] = {1, 4, 8, 64, 4096};
    // Six sizes against five alignments meet in all 30 pairings before repeating. Only a refused
    // piece ends the loop.
    for (int i = 0;; ++i)
    {
        const auto bytes = sizes[(std::size_t)i % std::size (sizes)];
        const auto alignment = alignments[(std::size_t)i % std::size (alignments)];
        void* p = block.take (bytes, alignment);
        if (p == nullptr)
            break;
        ASSERT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u);
        ASSERT_TRUE (block.owns (p));
        ASSERT_TRUE (block.owns (static_cast<char*> (p) + bytes - 1));
        pieces.emplace_back (reinterpret_cast<std::uintptr_t> (p), bytes);
    }
    std::sort (pieces.begin(), pieces.end());
    // Once sorted by address, comparing neighbours is enough to show that no two pieces overlap.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        ASSERT_LE (pieces[i - 1].first + pieces[i - 1].second, pieces[i].first);
    // Six pieces total about 104 KB, so even seven rounds fit easily in 2 MB; 40 is a loose floor
    // that leaves room for padding.
    EXPECT_GT (pieces.size(), 40u);
    // Taking the full capacity at once shows that no bytes are held back for bookkeeping, and one
    // more byte is then refused.
    HugePageBlock whole (HugePageBlock::pageBytes);
    EXPECT_NE (whole.take (HugePageBlock::pageBytes, 4096), nullptr) << "the block's room is whole";
    EXPECT_EQ (whole.take (1, 1), nullptr);
    EXPECT_EQ (block.take (1, 3), nullptr) << "not a power of two";
    EXPECT_EQ (HugePageBlock (0).take (1, 1), nullptr);
    int outside = 0;
    EXPECT_FALSE (block.owns (&outside));
}

TEST (HugePageBlockTest, ThreadsTakingAtOnceGetDisjointPieces)
{
    // 8 threads x 2000 pieces x 64 bytes is 1,024,000 bytes, under the 2 MB capacity, so every
    // take must succeed.
    HugePageBlock block (HugePageBlock::pageBytes);
    constexpr int threads = 8, perThread = 2000;
    // Sized before the threads start, and each thread appends only to its own list, so no lock is
    // needed.
    std::vector<std::vector<std::uintptr_t>> taken (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
                for (int i = 0; i < perThread; ++i)
                    if (auto* p = static_cast<unsigned char*> (block.take (64, 64)))
                    {
                        p[0] = (unsigned char)t; // a racing overlap shows under the thread sanitizer
                        taken[(std::size_t)t].push_back (reinterpret_cast<std::uintptr_t> (p));
                    }
            });
    for (auto& worker : workers)
        worker.join();
    std::vector<std::uintptr_t> all;
    for (const auto& list : taken)
        all.insert (all.end(), list.begin(), list.end());
    // A refused take is skipped in the worker and shows up here as a missing piece.
    ASSERT_EQ (all.size(), (std::size_t) (threads * perThread));
    std::sort (all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i)
        ASSERT_GE (all[i] - all[i - 1], 64u);
}
} // namespace
} // namespace halvek
