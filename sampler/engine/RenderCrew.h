// The threads an offline render spreads a segment's per-piece work over: made before the render,
// woken per segment through atomics (a short spin, then a wait on the word), taking no lock and
// allocating nothing while they run.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace halvek::sampler
{
class RenderCrew
{
public:
    // One unit of a job: `worker` is 0 on the calling thread, 1 … threads - 1 on the crew's own.
    using Job = void (*) (void* context, int worker, int unit) noexcept;

    // `threads` counts the calling thread: a crew of 1 makes no thread. Throws std::system_error.
    explicit RenderCrew (int threads);
    ~RenderCrew();
    RenderCrew (const RenderCrew&) = delete;
    RenderCrew& operator= (const RenderCrew&) = delete;

    int threadCount() const noexcept { return (int)threads.size() + 1; }

    // Runs units 0 … count - 1 of the job, each once, on the calling thread and the crew, and
    // returns once all have ended (their writes then visible to the caller). One caller at a time.
    void run (Job job, void* context, int count) noexcept;

private:
    void work (int worker) noexcept;
    void takeUnits (int worker) noexcept;

    Job job = nullptr;
    void* context = nullptr;
    int count = 0;
    // Raised once per job (after the job's fields are written), and to stop.
    std::atomic<std::uint32_t> generation{0};
    std::atomic<int> nextUnit{0};
    std::atomic<int> running{0}; // crew threads still in the current job
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
};
} // namespace halvek::sampler
