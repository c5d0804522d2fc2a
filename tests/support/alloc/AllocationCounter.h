// Test-only proof that a piece of code does not allocate: the global operator new and delete are
// replaced for the whole test program and count, on the calling thread, while a counter is armed.
#pragma once

#include <cstdint>
#include <utility>

namespace halvek::test
{
struct AllocationCount
{
    std::int64_t allocations = 0;
    std::int64_t deallocations = 0;

    std::int64_t total() const { return allocations + deallocations; }
};

// Counts the allocations and frees made by this thread between arm() and disarm(). Other
// threads are never counted, so a streaming or message thread running beside the audio thread
// does not disturb the count. Counters may nest.
class AllocationCounter
{
public:
    AllocationCounter() = default;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    void arm();
    void disarm();

    // What was counted so far while armed (also while still armed).
    AllocationCount counted() const;

private:
    bool armed = false;
    AllocationCount atArm;
    AllocationCount sum;
};

// Runs f with a counter armed and answers what it allocated and freed.
template <typename Function>
AllocationCount countAllocations (Function&& f)
{
    AllocationCounter counter;
    counter.arm();
    std::forward<Function> (f)();
    counter.disarm();
    return counter.counted();
}
} // namespace halvek::test
