// The offline render's worker threads.
#include "sampler/engine/RenderCrew.h"

#include <pthread.h>

namespace halvek::sampler
{
namespace
{
// About 50 to 100 microseconds of polling before a thread sleeps on the word: segments of a busy
// render follow each other faster than a futex wake-up.
constexpr int spinRounds = 20000;

inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename T> T waitWhileEqual (const std::atomic<T>& word, T value) noexcept
{
    for (int i = 0; i < spinRounds; ++i)
    {
        const T now = word.load (std::memory_order_acquire);
        if (now != value)
            return now;
        pause();
    }
    for (;;)
    {
        word.wait (value, std::memory_order_acquire);
        const T now = word.load (std::memory_order_acquire);
        if (now != value)
            return now;
    }
}
} // namespace

RenderCrew::RenderCrew (int threadsWanted)
{
    const int made = threadsWanted > 1 ? threadsWanted - 1 : 0;
    threads.reserve ((std::size_t)made);
    for (int i = 0; i < made; ++i)
        threads.emplace_back ([this, i] { work (i + 1); });
}

RenderCrew::~RenderCrew()
{
    stopping.store (true, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
    generation.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void RenderCrew::takeUnits (int worker) noexcept
{
    for (int unit = nextUnit.fetch_add (1, std::memory_order_relaxed); unit < count;
         unit = nextUnit.fetch_add (1, std::memory_order_relaxed))
        job (context, worker, unit);
}

void RenderCrew::run (Job jobToRun, void* jobContext, int unitCount) noexcept
{
    if (unitCount < 1)
        return;
    job = jobToRun;
    context = jobContext;
    count = unitCount;
    nextUnit.store (0, std::memory_order_relaxed);
    running.store ((int)threads.size(), std::memory_order_relaxed);
    generation.fetch_add (1, std::memory_order_release);
    generation.notify_all();
    takeUnits (0);
    for (int left = running.load (std::memory_order_acquire); left != 0;)
        left = waitWhileEqual (running, left);
}

void RenderCrew::work (int worker) noexcept
{
    ::pthread_setname_np (::pthread_self(), "halvek render");
    std::uint32_t seen = 0;
    for (;;)
    {
        seen = waitWhileEqual (generation, seen);
        if (stopping.load (std::memory_order_acquire))
            return;
        takeUnits (worker);
        if (running.fetch_sub (1, std::memory_order_acq_rel) == 1)
            running.notify_one();
    }
}
} // namespace halvek::sampler
