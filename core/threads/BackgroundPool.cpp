// The shared background pool: a queue of jobs and the threads that take them from it.
#include "core/threads/BackgroundPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace halvek
{
namespace
{
// Set as a pool thread starts and never cleared: the last share of a pool can also be dropped
// after a job returned, as the finished job is destroyed on that same thread.
thread_local const BackgroundPool* poolOfThisThread = nullptr;
std::atomic<int> liveInstances{0};
} // namespace

BackgroundPool::Instance::Instance()
{
    ++liveInstances;
}
BackgroundPool::Instance::~Instance()
{
    --liveInstances;
}

BackgroundPool::Worker::Worker (BackgroundPool& ownerIn) : juce::Thread ("Background work"), owner (ownerIn)
{
}

void BackgroundPool::Worker::run()
{
    poolOfThisThread = &owner;
    while (auto job = owner.nextJob())
    {
        // A job that throws loses its work, not the thread: the jobs queued after it still run.
        try
        {
            job();
        }
        catch (...)
        {
        }
    }
}

std::function<void()> BackgroundPool::nextJob()
{
    std::unique_lock lock (mutex);
    queued.wait (lock, [this] { return ending || !jobs.empty(); });
    if (ending)
        return {};
    auto job = std::move (jobs.front());
    jobs.pop_front();
    return job;
}

BackgroundPool::BackgroundPool (int threadCount)
{
    for (int i = 0; i < threadCount; ++i)
    {
        workers.push_back (std::make_unique<Worker> (*this));
        workers.back()->startThread (juce::Thread::Priority::low);
    }
}

BackgroundPool::~BackgroundPool()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock (mutex);
        ending = true;
        dropped.swap (jobs);
    }
    queued.notify_all();
    // Let go of outside the lock: what a dropped job holds may wait, as it goes, for a running job
    // that queues another.
    dropped.clear();
    // Running jobs finish, however long they take: a thread killed mid-job would leave its locks
    // held and what it was writing half done.
    for (auto& worker : workers)
        worker->stopThread (-1);
}

int BackgroundPool::instances()
{
    return liveInstances.load();
}

void BackgroundPool::addJob (std::function<void()> job)
{
    // An empty job would read to a worker as the pool's end.
    if (!job)
        return;
    {
        const std::lock_guard lock (mutex);
        if (ending)
            return;
        jobs.push_back (std::move (job));
    }
    queued.notify_one();
}

int BackgroundPool::threadCountFor (int cores)
{
    return cores < 2 ? 1 : std::min (3, cores / 2);
}

bool BackgroundPool::isOwnThread() const
{
    return poolOfThisThread == this;
}

std::shared_ptr<BackgroundPool> backgroundPool()
{
    static std::mutex mutex;
    static std::weak_ptr<BackgroundPool> current;

    const std::lock_guard lock (mutex);
    if (auto pool = current.lock())
        return pool;

    // A pool cannot join its own threads: when a job drops the last share, another thread does it.
    auto pool = std::shared_ptr<BackgroundPool> (
        new BackgroundPool (BackgroundPool::threadCountFor (juce::SystemStats::getNumCpus())),
        [] (BackgroundPool* p)
        {
            if (p->isOwnThread())
                std::thread ([p] { delete p; }).detach();
            else
                delete p;
        });
    current = pool;
    return pool;
}
} // namespace halvek
