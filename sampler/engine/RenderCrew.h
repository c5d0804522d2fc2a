// The threads an offline render spreads a segment's per-piece work over: made before the render,
// woken per segment through atomics (a short spin, then a wait on the word), taking no lock and
// allocating nothing while they run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace halvek::sampler
{
class RenderCrew
{
public:
    // One unit of a job: `worker` is 0 on the calling thread, 1 … threads - 1 on the crew's own.
    using Job = void (*) (void* context, int worker, int unit) noexcept;
    static constexpr int maxUnits = 0xffff;

    // `threads` counts the calling thread: a crew of 1 makes no thread. Units below `watched` can be
    // waited for one at a time (waitForUnit). Throws std::system_error or std::bad_alloc.
    explicit RenderCrew (int threads, int watched = 0);
    ~RenderCrew();
    RenderCrew (const RenderCrew&) = delete;
    RenderCrew& operator= (const RenderCrew&) = delete;

    int threadCount() const noexcept { return (int)threads.size() + 1; }

    // Runs units 0 … count - 1 (at most maxUnits) of the job, each once, on the calling thread and
    // whichever crew threads are awake, in the calling thread's floating-point mode (its flushing
    // of denormals), and returns once all have ended (their writes then visible to the caller). A thread that
    // wakes late finds the units taken and waits for the next job. One caller at a time.
    void run (Job job, void* context, int count) noexcept;

    // Within a job: returns once unit `unit` (below `watched`) of the job has ended, its writes
    // then visible to the caller. A unit may wait only for units handed out before it: those are
    // running, so the wait ends.
    void waitForUnit (int unit) const noexcept;

private:
    void work (int worker) noexcept;
    // Takes and runs units of job `generation` while it has some left.
    void takeUnits (int worker, std::uint32_t generation) noexcept;

    Job job = nullptr;
    void* context = nullptr;
    // The caller's floating-point control word, taken up by each thread before it takes units.
    std::atomic<std::uint32_t> floatMode{0};
    // The job's generation (high 32 bits), its unit count and the next unit to take (16 bits each):
    // one word, so that a unit is only ever taken for the job it belongs to.
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<int> finished{0};
    // Per watched unit, the generation of the last job in which it ended.
    int watched = 0;
    std::unique_ptr<std::atomic<std::uint32_t>[]> ended;
    // Raised once per job, after its ticket, for the threads waiting; and to stop.
    std::atomic<std::uint32_t> generation{0};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
};
} // namespace halvek::sampler
