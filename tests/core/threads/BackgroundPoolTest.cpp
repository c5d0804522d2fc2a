// The shared background pool: thread count, thread names and its life with its holders.
#include "core/threads/BackgroundPool.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <future>
#include <pthread.h>
#include <stdexcept>

namespace halvek
{
namespace
{
std::string currentThreadName()
{
    char name[32]{};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}

// The times the threads named "Background work" went to sleep since they started (a sanitizer's
// own threads, and any other, left out).
long poolThreadsSleeps()
{
    long sleeps = 0;
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Background work")
            for (const auto& line :
                 juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    sleeps += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return sleeps;
}
} // namespace

TEST (BackgroundPool, ThreadCountFollowsTheProcessorCores)
{
    struct Case
    {
        int cores, threads;
    };
    for (auto [cores, threads] : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{6, 3}, Case{64, 3}})
        EXPECT_EQ (BackgroundPool::threadCountFor (cores), threads) << cores << " cores";
}

TEST (BackgroundPool, JobsRunOnThreadsNamedBackgroundWork)
{
    auto pool = backgroundPool();
    std::promise<std::string> name;
    pool->addJob ([&] { name.set_value (currentThreadName()); });
    auto future = name.get_future();
    ASSERT_EQ (future.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    EXPECT_EQ (future.get(), "Background work");
}

// Threads with nothing to do sleep until a job comes instead of looking for one now and then.
TEST (BackgroundPool, IdleThreadsStayAsleepUntilAJobComes)
{
    BackgroundPool pool (2);
    std::promise<void> ran;
    pool.addJob ([&] { ran.set_value(); });
    ASSERT_EQ (ran.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // both threads settle

    const auto before = poolThreadsSleeps();
    std::this_thread::sleep_for (std::chrono::milliseconds (1200));
    EXPECT_EQ (poolThreadsSleeps(), before);

    std::promise<void> next;
    pool.addJob ([&] { next.set_value(); });
    EXPECT_EQ (next.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
}

// The pool's end lets running jobs finish and drops the queued ones.
// However long a running job takes: a thread killed mid-job would leave what it held half done.
TEST (BackgroundPool, EndingWaitsForRunningJobsAndDropsQueuedOnes)
{
    for (const int milliseconds : {200, 5500})
    {
        SCOPED_TRACE (milliseconds);
        std::atomic<bool> finished{false}, queuedRan{false};
        std::promise<void> started;
        {
            BackgroundPool pool (1);
            pool.addJob (
                [&]
                {
                    started.set_value();
                    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
                    finished = true;
                });
            pool.addJob ([&] { queuedRan = true; });
            ASSERT_EQ (started.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
        }
        EXPECT_TRUE (finished);
        EXPECT_FALSE (queuedRan);
    }
}

// A job that throws costs its thread nothing: the jobs after it still run, on a pool of one.
TEST (BackgroundPool, AJobThatThrowsLeavesItsThreadForTheNextJobs)
{
    BackgroundPool pool (1);
    pool.addJob ([] { throw std::runtime_error ("a failed job"); });
    std::promise<void> next;
    pool.addJob ([&] { next.set_value(); });
    EXPECT_EQ (next.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
}

// An empty job is no job: it is dropped, and its thread goes on to the jobs after it.
TEST (BackgroundPool, AnEmptyJobLeavesItsThreadForTheNextJobs)
{
    BackgroundPool pool (1);
    pool.addJob ({});
    std::promise<void> next;
    pool.addJob ([&] { next.set_value(); });
    EXPECT_EQ (next.get_future().wait_for (std::chrono::seconds (10)), std::future_status::ready);
}

// The queued jobs the pool's end drops are let go of outside its lock: what they hold may, as it
// goes, wait for a running job that queues another.
TEST (BackgroundPool, DroppedJobsLetGoOfWhatTheyHoldWithoutBlockingTheRunningOnes)
{
    std::promise<void> started, dropping, queuedAgain;
    auto queuedAgainDone = queuedAgain.get_future();
    std::future_status waited = std::future_status::deferred;
    struct OnRelease
    {
        explicit OnRelease (std::function<void()> a) : action (std::move (a)) {}
        ~OnRelease() { action(); }
        std::function<void()> action;
    };
    {
        BackgroundPool pool (1);
        pool.addJob (
            [&]
            {
                started.set_value();
                dropping.get_future().wait();
                pool.addJob ([] {});
                queuedAgain.set_value();
            });
        auto held = std::make_shared<OnRelease> (
            [&]
            {
                dropping.set_value();
                waited = queuedAgainDone.wait_for (std::chrono::seconds (5));
            });
        pool.addJob ([held] {});
        held.reset();
        ASSERT_EQ (started.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
    }
    EXPECT_EQ (waited, std::future_status::ready);
}

TEST (BackgroundPool, HoldersShareOnePoolThatStopsWithTheLastOfThem)
{
    std::weak_ptr<BackgroundPool> watched;
    {
        auto first = backgroundPool();
        auto second = backgroundPool();
        EXPECT_EQ (first, second);
        watched = first;
    }
    EXPECT_TRUE (watched.expired());
}

TEST (BackgroundPool, AJobThatDropsTheLastShareDoesNotJoinItself)
{
    auto pool = backgroundPool();
    std::weak_ptr<BackgroundPool> watched = pool;
    std::promise<void> release;
    std::promise<void> done;
    pool->addJob (
        [keep = pool, &release, &done]() mutable
        {
            release.get_future().wait();
            keep.reset();
            done.set_value();
        });
    pool.reset();
    release.set_value();
    ASSERT_EQ (done.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);

    // The pool is stopped on a thread of its own; it must get there rather than outlive the test.
    for (int i = 0; i < 3000 && BackgroundPool::instances() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (watched.expired());
    EXPECT_EQ (BackgroundPool::instances(), 0);
}
} // namespace halvek
