// The shared background pool: JUCE 7's pool names its threads "Pool", so each job names its
// thread itself.
#include "core/threads/BackgroundPool.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace halvek
{
namespace
{
// Set by the first job a pool thread runs and never cleared: the last share of a pool can also
// be dropped after a job returned, when JUCE deletes the finished job on that same thread.
thread_local const BackgroundPool* poolOfThisThread = nullptr;
std::atomic<int> liveInstances { 0 };
} // namespace

BackgroundPool::Instance::Instance() { ++liveInstances; }
BackgroundPool::Instance::~Instance() { --liveInstances; }

BackgroundPool::BackgroundPool (int threadCount) : pool (threadCount, 0, juce::Thread::Priority::low) {}

BackgroundPool::~BackgroundPool()
{
    pool.removeAllJobs (true, 5000);
}

int BackgroundPool::instances()
{
    return liveInstances.load();
}

void BackgroundPool::addJob (std::function<void()> job)
{
    pool.addJob ([this, job = std::move (job)]
                 {
                     juce::Thread::setCurrentThreadName ("Background work");
                     poolOfThisThread = this;
                     job();
                 });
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
