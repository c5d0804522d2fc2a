// The reaper: jobs in posting order, a failing job logged and passed over, every queued job run
// before the worker ends.
#include "host/kits/Reaper.h"

#include "core/log/DiagLog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace halvek::drums
{
TEST (Reaper, RunsJobsInOrderAndAllQueuedOnesBeforeItEnds)
{
    std::mutex mutex;
    std::vector<int> order;
    {
        Reaper reaper;
        std::mutex gate;
        std::unique_lock hold (gate);
        reaper.post ([&] { const std::lock_guard wait (gate); }); // keeps the worker busy
        for (int i = 0; i < 20; ++i)
            reaper.post (
                [&, i]
                {
                    const std::lock_guard lock (mutex);
                    order.push_back (i);
                });
        hold.unlock();
    }
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back (i);
    EXPECT_EQ (order, expected);
}

TEST (Reaper, AFailingJobIsLoggedAndTheNextOneStillRuns)
{
    DiagLog log;
    bool ran = false;
    {
        Reaper reaper;
        reaper.post ([] { throw std::runtime_error ("boom"); });
        reaper.post ([&] { ran = true; });
        reaper.waitUntilIdle();
    }
    EXPECT_TRUE (ran);
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.contains ("reaper job failed: boom");
    EXPECT_TRUE (logged);
}
} // namespace halvek::drums
