// The pool of cell scratches: the budget bounds the bytes leased at once across threads, a cell
// larger than the budget runs alone, scratches are reused while analyses run and freed once none do.
#include "sampler/engine/CellScratchPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace halvek::sampler
{
TEST (CellScratchPoolTest, LeasesAtOnceStayWithinTheBudget)
{
    struct Case
    {
        std::size_t budget, bytes;
        int most; // leases out at once at most
    } cases[] = {{100, 30, 3}, {100, 50, 2}, {100, 100, 1}, {100, 250, 1}};
    for (const auto& c : cases)
    {
        CellScratchPool pool (c.budget);
        std::atomic<int> out{0}, most{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back (
                [&]
                {
                    for (int k = 0; k < 20; ++k)
                    {
                        const auto lease = pool.acquire (c.bytes);
                        const int now = out.fetch_add (1) + 1;
                        int seen = most.load();
                        while (now > seen && !most.compare_exchange_weak (seen, now))
                        {
                        }
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                        out.fetch_sub (1);
                    }
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_LE (most.load(), c.most) << c.bytes;
        EXPECT_GE (most.load(), 1) << c.bytes;
        EXPECT_EQ (pool.leasesOut(), 0);
        EXPECT_EQ (pool.bytesOut(), 0u);
    }
}

TEST (CellScratchPoolTest, ScratchesAreReusedWhileAnalysesRunAndFreedAfter)
{
    CellScratchPool pool (1000);
    {
        const auto held = pool.acquire (10);
        {
            auto lease = pool.acquire (10);
            lease->filter.assign (64, 1.0);
            EXPECT_EQ (pool.leasesOut(), 2);
            EXPECT_EQ (pool.bytesOut(), 20u);
        }
        // Another analysis still runs: the returned scratch, with its storage, serves the next.
        const auto again = pool.acquire (10);
        EXPECT_EQ (again->filter.size(), 64u);
    }
    // None runs: the scratches were freed, the next one starts empty.
    EXPECT_EQ (pool.leasesOut(), 0);
    const auto fresh = pool.acquire (10);
    EXPECT_TRUE (fresh->filter.empty());
    EXPECT_EQ (CellScratchPool::cellBytes (1000, 8), 1000u * (8 * 4 + 32));
    EXPECT_EQ (CellScratchPool::cellBytes (-5, 8), 0u);
}
} // namespace halvek::sampler
