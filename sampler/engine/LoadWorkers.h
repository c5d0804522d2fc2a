// A fixed crew of helper threads for one kit build: runs numbered jobs (pieces, takes, cells) on the
// calling thread and whichever helpers are idle, and returns once every job it started has ended.
// Batches nest (a piece's job may run a batch of its cells); the caller always works through its own
// batch, so a batch finishes even while every helper is busy elsewhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace halvek::sampler
{
class LoadWorkers
{
public:
    // `threads` in all, the callers included: starts `threads` - 1 helpers at utility priority
    // (fewer when the system refuses more; the callers then do the rest).
    explicit LoadWorkers (int threads);
    // Joins the helpers; no batch may still be running.
    ~LoadWorkers();

    LoadWorkers (const LoadWorkers&) = delete;
    LoadWorkers& operator= (const LoadWorkers&) = delete;

    // Runs job (0) to job (count - 1) and returns when all have ended. After a job throws, jobs of
    // higher numbers that have not started are skipped, and the exception of the lowest-numbered
    // failing job is rethrown: the same one a loop in order would have stopped at.
    void run (int count, const std::function<void (int)>& job);

    // As `run` on `workers`, or a plain loop in order on the calling thread when it is null.
    static void run (LoadWorkers* workers, int count, const std::function<void (int)>& job);

    int helperCount() const noexcept { return (int)helpers.size(); }

    // Threads for a build: `configured` when 1 or more, else the hardware threads capped at 8.
    static int threadCountFor (int configured, int hardware) noexcept;

private:
    struct Batch
    {
        const std::function<void (int)>* job = nullptr;
        int count = 0;
        std::atomic<int> next{0};
        int ended = 0;        // guarded by the crew's mutex
        int failedIndex = -1; // guarded; the lowest failing job
        std::exception_ptr failure;
    };

    void helperLoop();
    // Runs job `index` of the batch (unless a lower one failed) and counts it as ended.
    void runClaimed (Batch& batch, int index);

    std::mutex mutex;
    std::condition_variable arrived; // helpers: a batch has unclaimed jobs, or the crew stops
    std::condition_variable ended;   // callers: a job ended
    std::deque<Batch*> open;         // batches that may have unclaimed jobs
    bool stopping = false;
    std::vector<std::thread> helpers;
};
} // namespace halvek::sampler
