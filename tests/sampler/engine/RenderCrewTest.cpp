// The offline render's crew: every unit of every job runs once, in the calling thread's flushing of
// denormals, and a unit that waits for units handed out before it sees what they wrote, however
// many units wait for the same one.
#include "sampler/engine/RenderCrew.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace halvek::sampler::testing::crew
{
namespace
{
// Runs `body` on a thread of its own and fails (ending the program) where it has not returned in
// time: a lost wake-up would otherwise hold the test up for ever.
template <typename Body> void endsInTime (Body&& body)
{
    auto done = std::async (std::launch::async, std::forward<Body> (body));
    if (done.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the crew did not end its job";
        std::_Exit (1);
    }
    done.get();
}

struct Counts
{
    std::vector<int> runs;
};

void countRun (void* context, int, int unit) noexcept
{
    ++static_cast<Counts*> (context)->runs[(std::size_t)unit];
}

TEST (RenderCrew, EveryUnitOfEveryJobRunsOnce)
{
    RenderCrew crew (4);
    Counts counts;
    endsInTime (
        [&]
        {
            for (int job = 0; job < 3000; ++job)
            {
                const int count = std::array{0, 1, 2, 5, 64}[(std::size_t)job % 5];
                counts.runs.assign ((std::size_t)count, 0);
                crew.run (countRun, &counts, count);
                for (int u = 0; u < count; ++u)
                    ASSERT_EQ (counts.runs[(std::size_t)u], 1) << "job " << job << " unit " << u;
            }
        });
}

#if defined(__SSE__)
// Each unit makes a product below the smallest normal float (zero where denormals are flushed)
// and says which thread it ran on.
struct Tiny
{
    std::vector<float> products;
    std::vector<int> workers;
};

void tinyUnit (void* context, int worker, int unit) noexcept
{
    auto& tiny = *static_cast<Tiny*> (context);
    std::this_thread::sleep_for (std::chrono::milliseconds (2)); // time for every thread to take some
    volatile float a = 1e-30f, b = 1e-10f;
    tiny.products[(std::size_t)unit] = a * b;
    tiny.workers[(std::size_t)unit] = worker;
}

TEST (RenderCrew, UnitsRunInTheCallersDenormalMode)
{
    const unsigned saved = _mm_getcsr();
    RenderCrew crew (4);
    constexpr int units = 24;
    for (const bool flushed : {true, false, true})
    {
        _mm_setcsr (flushed ? (saved | 0x8040u) : (saved & ~0x8040u)); // flush-to-zero, denormals-are-zero
        Tiny tiny;
        tiny.products.assign (units, -1.0f);
        tiny.workers.assign (units, -1);
        endsInTime ([&] { crew.run (tinyUnit, &tiny, units); });
        _mm_setcsr (saved); // else the comparisons below would take a denormal for zero too
        bool crewRan = false;
        for (int u = 0; u < units; ++u)
        {
            crewRan = crewRan || tiny.workers[(std::size_t)u] > 0;
            if (flushed)
                EXPECT_EQ (tiny.products[(std::size_t)u], 0.0f)
                    << "unit " << u << " on " << tiny.workers[(std::size_t)u];
            else
                EXPECT_GT (tiny.products[(std::size_t)u], 0.0f)
                    << "unit " << u << " on " << tiny.workers[(std::size_t)u];
        }
        EXPECT_TRUE (crewRan) << "no unit ran on a crew thread";
    }
}
#endif

// Units 0 … makers - 1 each fill a row of their own (the first slowly, so that the waiting units
// fall asleep); every later unit waits for each maker in turn and sums its row.
struct Chain
{
    static constexpr int makers = 3, width = 256;
    RenderCrew* crew = nullptr;
    int round = 0;
    std::array<std::array<std::int64_t, width>, makers> rows{};
    std::vector<std::int64_t> sums;
};

void chainUnit (void* context, int, int unit) noexcept
{
    auto& chain = *static_cast<Chain*> (context);
    if (unit < Chain::makers)
    {
        if (unit == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        for (int i = 0; i < Chain::width; ++i)
            chain.rows[(std::size_t)unit][(std::size_t)i] = (std::int64_t)chain.round * 1000 + unit * 10 + i;
        return;
    }
    std::int64_t sum = 0;
    for (int k = 0; k < Chain::makers; ++k)
    {
        chain.crew->waitForUnit (k);
        for (const auto x : chain.rows[(std::size_t)k])
            sum += x;
    }
    chain.sums[(std::size_t) (unit - Chain::makers)] = sum;
}

TEST (RenderCrew, UnitsWaitingForEarlierOnesSeeTheirWrites)
{
    for (const int threads : {2, 4})
    {
        RenderCrew crew (threads, Chain::makers);
        Chain chain;
        chain.crew = &crew;
        constexpr int waiters = 6;
        endsInTime (
            [&]
            {
                for (chain.round = 1; chain.round <= 8; ++chain.round)
                {
                    chain.sums.assign (waiters, -1);
                    crew.run (chainUnit, &chain, Chain::makers + waiters);
                    std::int64_t expected = 0;
                    for (int k = 0; k < Chain::makers; ++k)
                        for (int i = 0; i < Chain::width; ++i)
                            expected += (std::int64_t)chain.round * 1000 + k * 10 + i;
                    for (int w = 0; w < waiters; ++w)
                        EXPECT_EQ (chain.sums[(std::size_t)w], expected)
                            << threads << " threads, round " << chain.round << ", waiter " << w;
                }
            });
    }
}
} // namespace
} // namespace halvek::sampler::testing::crew
