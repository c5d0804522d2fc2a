// The process-wide pool of threads that runs short background jobs for every subsystem.
// It exists while someone holds it and stops when its last holder lets go. Its threads sleep
// until a job is queued or the pool ends: an idle pool wakes nobody.
#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace halvek
{
class BackgroundPool
{
public:
    explicit BackgroundPool (int threadCount);

    // Waits for running jobs to finish and drops the queued ones.
    ~BackgroundPool();

    BackgroundPool (const BackgroundPool&) = delete;
    BackgroundPool& operator= (const BackgroundPool&) = delete;

    // Runs the job on a pool thread named "Background work". A job must not keep the pool alive
    // itself; if it does, the last release is handed to a thread of its own. What a job throws is
    // dropped and its thread goes on to the next job. An empty job is dropped.
    void addJob (std::function<void()> job);

    int threadCount() const { return (int)workers.size(); }

    // One thread below two cores, else half the cores, at most three.
    static int threadCountFor (int cores);

    // True on the pool's own threads (which cannot join themselves).
    bool isOwnThread() const;

    // Pools not yet fully destroyed (one may still be stopping on a thread of its own).
    static int instances();

private:
    // Counts this pool among the instances until its threads are gone (declared before them).
    struct Instance
    {
        Instance();
        ~Instance();
    } instance;

    struct Worker : juce::Thread
    {
        explicit Worker (BackgroundPool& owner);
        void run() override;
        BackgroundPool& owner;
    };
    // The next job, or none once the pool ends (waits until either).
    std::function<void()> nextJob();

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::function<void()>> jobs; // guarded by mutex
    bool ending = false;                    // guarded by mutex
    std::vector<std::unique_ptr<Worker>> workers;
};

// The shared pool: made on first use (or again after the previous one was released).
std::shared_ptr<BackgroundPool> backgroundPool();
} // namespace halvek
