// The shared background pool: JUCE 7's pool names its threads "Pool", so each job names its
// thread itself.
#include "core/threads/BackgroundPool.h"

#include <mutex>
#include <thread>

namespace halvek
{
namespace
{
thread_local const BackgroundPool* poolOfThisJob = nullptr;
}

BackgroundPool::BackgroundPool (int threadCount) : pool (threadCount, 0, juce::Thread::Priority::low) {}

BackgroundPool::~BackgroundPool()
{
    pool.removeAllJobs (true, 5000);
}

void BackgroundPool::addJob (std::function<void()> job)
{
    pool.addJob ([this, job = std::move (job)]
                 {
                     juce::Thread::setCurrentThreadName ("Background work");
                     poolOfThisJob = this;
                     job();
                     poolOfThisJob = nullptr;
                 });
}

int BackgroundPool::threadCountFor (int cores)
{
    return cores < 2 ? 1 : std::min (3, cores / 2);
}

bool BackgroundPool::isRunningJobOnCallingThread() const
{
    return poolOfThisJob == this;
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
            if (p->isRunningJobOnCallingThread())
                std::thread ([p] { delete p; }).detach();
            else
                delete p;
        });
    current = pool;
    return pool;
}
} // namespace halvek
