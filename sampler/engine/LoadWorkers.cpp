// The load crew's batches: helpers claim jobs under the crew's lock (so a batch on its caller's stack
// never ends while a helper is about to touch it); the caller claims its own without it.
#include "sampler/engine/LoadWorkers.h"

#include "core/threads/ThreadClass.h"

#include <algorithm>
#include <system_error>

namespace halvek::sampler
{
LoadWorkers::LoadWorkers (int threads)
{
    for (int t = 1; t < threads; ++t)
    {
        try
        {
            helpers.emplace_back (
                [this]
                {
                    applyThreadClass (ThreadClass::utility);
                    helperLoop();
                });
        }
        catch (const std::system_error&)
        {
            break; // the helpers that started and the callers share the jobs
        }
    }
}

LoadWorkers::~LoadWorkers()
{
    {
        const std::lock_guard lock (mutex);
        stopping = true;
    }
    arrived.notify_all();
    for (auto& helper : helpers)
        helper.join();
}

int LoadWorkers::threadCountFor (int configured, int hardware) noexcept
{
    if (configured >= 1)
        return configured;
    return std::clamp (hardware, 1, 8);
}

void LoadWorkers::run (LoadWorkers* workers, int count, const std::function<void (int)>& job)
{
    if (workers != nullptr)
    {
        workers->run (count, job);
        return;
    }
    for (int i = 0; i < count; ++i)
        job (i);
}

void LoadWorkers::runClaimed (Batch& batch, int index)
{
    bool skip = false;
    {
        const std::lock_guard lock (mutex);
        skip = batch.failedIndex >= 0 && index > batch.failedIndex;
    }
    std::exception_ptr failure;
    if (!skip)
    {
        try
        {
            (*batch.job) (index);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }
    const std::lock_guard lock (mutex);
    if (failure && (batch.failedIndex < 0 || index < batch.failedIndex))
    {
        batch.failedIndex = index;
        batch.failure = std::move (failure);
    }
    // This thread lets go of the exception before the batch can end: its caller may free it.
    failure = nullptr;
    if (++batch.ended == batch.count)
        ended.notify_all();
}

void LoadWorkers::run (int count, const std::function<void (int)>& job)
{
    if (count <= 0)
        return;
    Batch batch;
    batch.job = &job;
    batch.count = count;
    if (!helpers.empty() && count > 1)
    {
        {
            const std::lock_guard lock (mutex);
            open.push_back (&batch);
        }
        arrived.notify_all();
    }
    for (int index = batch.next.fetch_add (1); index < count; index = batch.next.fetch_add (1))
        runClaimed (batch, index);

    std::unique_lock lock (mutex);
    if (const auto it = std::find (open.begin(), open.end(), &batch); it != open.end())
        open.erase (it);
    ended.wait (lock, [&] { return batch.ended == batch.count; });
    if (batch.failure)
        std::rethrow_exception (batch.failure);
}

void LoadWorkers::helperLoop()
{
    std::unique_lock lock (mutex);
    for (;;)
    {
        // Batches whose jobs are all claimed leave the list; the first with one left gives it.
        while (!open.empty() && open.front()->next.load() >= open.front()->count)
            open.pop_front();
        if (open.empty())
        {
            if (stopping)
                return;
            arrived.wait (lock);
            continue;
        }
        Batch& batch = *open.front();
        const int index = batch.next.fetch_add (1);
        if (index >= batch.count)
            continue;
        lock.unlock();
        runClaimed (batch, index);
        lock.lock();
    }
}
} // namespace halvek::sampler
