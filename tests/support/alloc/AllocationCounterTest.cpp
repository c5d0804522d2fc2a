// The allocation counter counts this thread's allocations and frees while armed, and only then.
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvek::test
{
namespace
{
// Allocates and frees one block. Direct calls of the allocation functions, unlike new
// expressions, may not be elided by the compiler.
void allocateOnce()
{
    void* block = ::operator new (4000);
    static_cast<volatile char*> (block)[0] = 1;
    ::operator delete (block);
}
} // namespace

TEST (AllocationCounter, CountsAllocationsAndFreesWhileArmed)
{
    const auto count = countAllocations ([] { allocateOnce(); });
    EXPECT_EQ (count.allocations, 1);
    EXPECT_EQ (count.deallocations, 1);
}

TEST (AllocationCounter, IgnoresWhatHappensWhileDisarmed)
{
    AllocationCounter counter;
    allocateOnce();
    counter.arm();
    int x = 0;
    volatile int* p = &x;
    *p = 1;
    counter.disarm();
    allocateOnce();
    EXPECT_EQ (counter.counted().total(), 0);
}

TEST (AllocationCounter, IgnoresOtherThreads)
{
    std::atomic<bool> go { false }, done { false };
    std::thread worker ([&] {
        while (! go.load())
            std::this_thread::yield();
        allocateOnce();
        done.store (true);
    });
    AllocationCounter counter;
    counter.arm();
    go.store (true);
    while (! done.load())
        std::this_thread::yield();
    counter.disarm();
    worker.join();
    EXPECT_EQ (counter.counted().total(), 0);
}

TEST (AllocationCounter, NestedCountersEachSeeTheirOwnSpan)
{
    AllocationCounter outer;
    outer.arm();
    allocateOnce();
    const auto inner = countAllocations ([] { allocateOnce(); });
    outer.disarm();
    EXPECT_EQ (inner.allocations, 1);
    EXPECT_EQ (outer.counted().allocations, 2);
}
} // namespace halvek::test
