// The load crew: every job once, nested batches, the serial loop's failure, and nothing of a batch
// running once it has returned or thrown.
#include "sampler/engine/LoadWorkers.h"
#include "tests/support/TaskCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace halvek::sampler
{
namespace
{
// The exception text a run of `count` jobs gives, where `fails` says which jobs throw.
template <typename Fails>
std::string failureOf (LoadWorkers* workers, int count, Fails fails, std::atomic<int>& running)
{
    try
    {
        LoadWorkers::run (workers, count,
                          [&] (int i)
                          {
                              running.fetch_add (1);
                              std::this_thread::sleep_for (std::chrono::microseconds (50));
                              const bool throws = fails (i);
                              running.fetch_sub (1);
                              if (throws)
                                  throw std::runtime_error ("job " + std::to_string (i) + ": failed");
                          });
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}
} // namespace

TEST (LoadWorkersTest, NestedBatchesRunEveryJobOnceAcrossTheCrew)
{
    LoadWorkers workers (4);
    ASSERT_EQ (workers.helperCount(), 3);
    std::vector<std::atomic<int>> runs (8 * 50);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> waiting{0};
    workers.run (8,
                 [&] (int piece)
                 {
                     {
                         const std::lock_guard lock (mutex);
                         threads.insert (std::this_thread::get_id());
                     }
                     // The first two pieces meet, so at least one helper has taken one.
                     if (piece < 2)
                     {
                         waiting.fetch_add (1);
                         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                         while (waiting.load() < 2 && std::chrono::steady_clock::now() < until)
                             std::this_thread::yield();
                     }
                     workers.run (50,
                                  [&] (int cell) { runs[(std::size_t) (piece * 50 + cell)].fetch_add (1); });
                 });
    for (const auto& count : runs)
        EXPECT_EQ (count.load(), 1);
    EXPECT_GE (threads.size(), 2u);

    // A crew of one thread, and no crew at all, run the jobs in order on the caller.
    for (LoadWorkers* crew : {static_cast<LoadWorkers*> (nullptr), new LoadWorkers (1)})
    {
        std::vector<int> order;
        const auto caller = std::this_thread::get_id();
        LoadWorkers::run (crew, 5,
                          [&] (int i)
                          {
                              EXPECT_EQ (std::this_thread::get_id(), caller);
                              order.push_back (i);
                          });
        EXPECT_EQ (order, (std::vector<int>{0, 1, 2, 3, 4}));
        delete crew;
    }
}

TEST (LoadWorkersTest, TheLowestFailingJobIsThrownAndNothingRunsAfterwards)
{
    const auto fails = [] (int i) { return i == 30 || i == 31 || i == 77; };
    std::atomic<int> running{0};
    const auto serial = failureOf (nullptr, 100, fails, running);
    EXPECT_EQ (serial, "job 30: failed");
    for (int round = 0; round < 20; ++round)
    {
        LoadWorkers workers (6);
        EXPECT_EQ (failureOf (&workers, 100, fails, running), serial);
        EXPECT_EQ (running.load(), 0) << "a job still ran after the batch threw";
        EXPECT_EQ (failureOf (
                       &workers, 100, [] (int) { return false; }, running),
                   "");
        EXPECT_EQ (running.load(), 0);
    }
}

TEST (LoadWorkersTest, TheCrewEndsItsHelpersWhenItGoes)
{
    // A sanitizer runtime may start a thread of its own at the process's first thread creation:
    // one crew comes and goes before the count is taken.
    {
        LoadWorkers warmUp (2);
    }
    // Taken once the warm-up crew's tasks are gone.
    const int before = halvek::test::settledTaskCount();
    {
        LoadWorkers workers (5);
        EXPECT_EQ (halvek::test::taskCountSettlesAt (before + workers.helperCount()),
                   before + workers.helperCount());
        std::atomic<int> sum{0};
        workers.run (64, [&] (int i) { sum.fetch_add (i); });
        EXPECT_EQ (sum.load(), 63 * 64 / 2);
    }
    EXPECT_EQ (halvek::test::taskCountSettlesAt (before), before);
}
} // namespace halvek::sampler
