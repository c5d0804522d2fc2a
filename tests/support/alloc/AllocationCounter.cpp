// The replaced global allocation functions behind AllocationCounter. They allocate with malloc
// (aligned forms with aligned_alloc) and count on the calling thread while a counter is armed.
#include "tests/support/alloc/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals of trivial types: reading them never allocates.
thread_local int armedDepth = 0;
thread_local std::int64_t threadAllocations = 0;
thread_local std::int64_t threadDeallocations = 0;

void noteAllocation() noexcept
{
    if (armedDepth > 0)
        ++threadAllocations;
}

void noteDeallocation (void* p) noexcept
{
    if (armedDepth > 0 && p != nullptr)
        ++threadDeallocations;
}

void* allocate (std::size_t size) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}

void release (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}

halvek::test::AllocationCount threadCount()
{
    return { threadAllocations, threadDeallocations };
}
} // namespace

namespace halvek::test
{
AllocationCounter::~AllocationCounter()
{
    disarm();
}

void AllocationCounter::arm()
{
    if (armed)
        return;
    atArm = threadCount();
    armed = true;
    ++armedDepth;
}

void AllocationCounter::disarm()
{
    if (! armed)
        return;
    --armedDepth;
    armed = false;
    const auto now = threadCount();
    sum.allocations += now.allocations - atArm.allocations;
    sum.deallocations += now.deallocations - atArm.deallocations;
}

AllocationCount AllocationCounter::counted() const
{
    auto result = sum;
    if (armed)
    {
        const auto now = threadCount();
        result.allocations += now.allocations - atArm.allocations;
        result.deallocations += now.deallocations - atArm.deallocations;
    }
    return result;
}
} // namespace halvek::test

void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
