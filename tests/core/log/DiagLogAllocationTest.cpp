// Logging from the audio thread allocates nothing: this program counts the allocations that a
// thread makes while it logs.
#include "core/log/DiagLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Replaces the program's global allocation operators to count calls, but only on a thread that has
// switched counting on. Both variables are per thread, so allocations made elsewhere, such as by
// the test thread, do not disturb the result.
thread_local bool countingAllocations = false;
thread_local int allocations = 0;
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    // malloc may return null for size 0, which would wrongly throw here, so one byte is requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace halvek
{
TEST (DiagLogAllocations, LoggingAllocatesNothing)
{
    DiagLog log;
    log.log ("warm up");

    int counted = -1;
    std::thread audio ([&]
                       {
                           countingAllocations = true;
                           for (int block = 0; block < 2000; ++block)
                               log.log ("block %d late by %.3f ms on %s", block, block * 0.125, "main output");
                           countingAllocations = false;
                           // Copied out because the counter belongs to this thread and ends with
                           // it.
                           counted = allocations;
                       });
    audio.join();

    EXPECT_EQ (counted, 0);
    // The warm-up line plus 2000 blocks.
    EXPECT_EQ (log.eventsLogged(), 2001u);
}
} // namespace halvek
