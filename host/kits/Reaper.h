// The kit host's reaper: one worker thread that runs queued jobs in posting order, so that kits
// (whose teardown joins threads and frees much memory) are destroyed off the message and audio
// threads. Stopping still runs every queued job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace halvek::drums
{
struct LoadedKit;

class Reaper
{
public:
    using Job = std::function<void()>;

    // Starts the worker thread; throws std::system_error when it cannot be started.
    Reaper();
    // Runs every queued job, then joins the worker.
    ~Reaper();
    Reaper (const Reaper&) = delete;
    Reaper& operator= (const Reaper&) = delete;

    // Any thread: queues the job behind the others; never waits for a running job.
    void post (Job job);
    // Destroys the kit on the worker thread.
    void free (std::unique_ptr<LoadedKit> kit);
    // Blocks until no job is queued or running.
    void waitUntilIdle();

    bool isWorkerThread() const noexcept { return std::this_thread::get_id() == workerId; }

private:
    void run();

    std::mutex mutex;
    std::condition_variable workReady, idle;
    std::deque<Job> jobs;
    bool stop = false;
    bool busy = false;
    std::thread::id workerId;
    std::thread thread;
};
} // namespace halvek::drums
