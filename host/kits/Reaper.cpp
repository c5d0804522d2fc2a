// The reaper's worker loop: a job runs without the lock, so posting never waits for it.
#include "host/kits/Reaper.h"

#include "core/log/DiagLog.h"
#include "core/memory/LargeBlocks.h"
#include "core/threads/ThreadClass.h"
#include "host/kits/LoadedKit.h"

#include <exception>

namespace halvek::drums
{
Reaper::Reaper()
{
    thread = std::thread ([this] { run(); });
    workerId = thread.get_id();
}

Reaper::~Reaper()
{
    {
        const std::lock_guard lock (mutex);
        stop = true;
    }
    workReady.notify_all();
    thread.join();
}

void Reaper::post (Job job)
{
    {
        const std::lock_guard lock (mutex);
        jobs.push_back (std::move (job));
    }
    workReady.notify_all();
}

void Reaper::free (std::unique_ptr<LoadedKit> kit)
{
    if (kit == nullptr)
        return;
    // A copyable job holds the kit; dropping the job on the worker destroys it there, and its
    // memory goes back to the system.
    post ([owner = std::shared_ptr<LoadedKit> (std::move (kit))]() mutable {
        owner.reset();
        returnFreeMemory();
    });
}

void Reaper::waitUntilIdle()
{
    std::unique_lock lock (mutex);
    idle.wait (lock, [this] { return jobs.empty() && !busy; });
}

void Reaper::run()
{
    applyThreadClass (ThreadClass::utility);
    std::unique_lock lock (mutex);
    for (;;)
    {
        workReady.wait (lock, [this] { return stop || !jobs.empty(); });
        if (jobs.empty())
            return; // stop requested and every job has run
        Job job = std::move (jobs.front());
        jobs.pop_front();
        busy = true;
        lock.unlock();
        try
        {
            job();
            job = nullptr; // what the job captured goes here, still inside the handler
        }
        catch (const std::exception& e)
        {
            DiagLog::logAll ("reaper job failed: %s", e.what());
        }
        catch (...)
        {
            DiagLog::logAll ("reaper job failed: %s", "unknown error");
        }
        job = nullptr;
        lock.lock();
        busy = false;
        if (jobs.empty())
            idle.notify_all();
    }
}
} // namespace halvek::drums
