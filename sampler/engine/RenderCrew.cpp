// The offline render's worker threads.
#include "sampler/engine/RenderCrew.h"

#include <algorithm>
#include <pthread.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace halvek::sampler
{
namespace
{
// Polls before a thread sleeps on a word: segments of a busy render follow each other faster
// than a sleeping thread wakes up. The first polls only pause (some 60 us); the later ones give
// the core to any other thread that wants it, so that a crew on cores it shares with other work
// does not keep that work (its own caller among it) from running.
constexpr int pauseRounds = 2000;
constexpr int yieldRounds = 2000;

inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename T, typename Done> void waitUntil (const std::atomic<T>& word, Done&& done) noexcept
{
    for (int i = 0; i < pauseRounds + yieldRounds; ++i)
    {
        if (done (word.load (std::memory_order_acquire)))
            return;
        if (i < pauseRounds)
            pause();
        else
            std::this_thread::yield();
    }
    for (T now = word.load (std::memory_order_acquire); !done (now);
         now = word.load (std::memory_order_acquire))
        word.wait (now, std::memory_order_acquire);
}

constexpr std::uint64_t unitBits = 0xffff;

// The calling thread's floating-point mode (flush-to-zero and denormals-are-zero among it, which a
// host's block sets): units must compute alike on every thread, and as fast.
std::uint32_t floatModeNow() noexcept
{
#if defined(__SSE__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// The control bits only: the low six are the thread's own sticky exception flags.
void setFloatMode ([[maybe_unused]] std::uint32_t mode) noexcept
{
#if defined(__SSE__)
    constexpr std::uint32_t flags = 0x3f;
    if (const std::uint32_t now = _mm_getcsr(); (now & ~flags) != (mode & ~flags))
        _mm_setcsr ((now & flags) | (mode & ~flags));
#endif
}
} // namespace

RenderCrew::RenderCrew (int threadsWanted, int watchedUnits)
    : watched (std::clamp (watchedUnits, 0, maxUnits)),
      ended (std::make_unique<std::atomic<std::uint32_t>[]> ((std::size_t)std::max (watched, 1)))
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

void RenderCrew::takeUnits (int worker, std::uint32_t of) noexcept
{
    auto t = ticket.load (std::memory_order_acquire);
    for (;;)
    {
        const auto next = t & unitBits, count = (t >> 16) & unitBits;
        if ((std::uint32_t) (t >> 32) != of || next >= count)
            return;
        if (!ticket.compare_exchange_weak (t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        job (context, worker, (int)next);
        if ((int)next < watched)
        {
            ended[next].store (of, std::memory_order_release);
            ended[next].notify_all(); // more than one sum may wait for it
        }
        if (finished.fetch_add (1, std::memory_order_acq_rel) + 1 == (int)count)
            finished.notify_one();
        t = ticket.load (std::memory_order_acquire);
    }
}

void RenderCrew::run (Job jobToRun, void* jobContext, int unitCount) noexcept
{
    const int count = std::min (unitCount, maxUnits);
    if (count < 1)
        return;
    job = jobToRun;
    context = jobContext;
    floatMode.store (floatModeNow(), std::memory_order_relaxed);
    finished.store (0, std::memory_order_relaxed);
    const std::uint32_t of = generation.load (std::memory_order_relaxed) + 1;
    ticket.store (((std::uint64_t)of << 32) | ((std::uint64_t)count << 16), std::memory_order_release);
    generation.store (of, std::memory_order_release);
    generation.notify_all();
    takeUnits (0, of);
    waitUntil (finished, [count] (int done) { return done >= count; });
}

void RenderCrew::waitForUnit (int unit) const noexcept
{
    if (unit < 0 || unit >= watched)
        return;
    const std::uint32_t of = generation.load (std::memory_order_relaxed);
    waitUntil (ended[(std::size_t)unit], [of] (std::uint32_t last) { return last == of; });
}

void RenderCrew::work (int worker) noexcept
{
    ::pthread_setname_np (::pthread_self(), "halvek render");
    std::uint32_t seen = 0;
    for (;;)
    {
        waitUntil (generation, [seen] (std::uint32_t now) { return now != seen; });
        seen = generation.load (std::memory_order_acquire);
        if (stopping.load (std::memory_order_acquire))
            return;
        setFloatMode (floatMode.load (std::memory_order_relaxed));
        takeUnits (worker, seen);
    }
}
} // namespace halvek::sampler
