// What counts for AllocationCounter: replaced global allocation functions (malloc underneath,
// aligned_alloc for the aligned forms) that count on the calling thread while a counter is armed.
// Sanitizer runtimes define those functions themselves; sanitized builds count through the
// runtime's malloc and free hooks instead, which see every allocation.
#include "tests/support/alloc/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define HALVEK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        // For compilers that answer through __has_feature, as Clang does. The question stands in
        // an #if of its own because a preprocessor without __has_feature could not parse it on the
        // line that tests for it.
        #define HALVEK_SANITIZED_ALLOCATOR 1
    #endif
#endif

#if HALVEK_SANITIZED_ALLOCATOR
    #if __has_include(<sanitizer/allocator_interface.h>)
        #include <sanitizer/allocator_interface.h>
    #else
// gcc ships no header for the allocator interface, while its ASan and TSan runtimes export the
// hook installer all the same (the declaration matches the sanitizer runtime's own).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*malloc_hook) (const volatile void*, std::size_t),
                                                         void (*free_hook) (const volatile void*));
    #endif
#endif

namespace
{
// Plain thread-locals of trivial types: reading them never allocates.
thread_local int armedDepth = 0;
// These totals are never reset. Each counter remembers where they stood when it was armed and
// works with differences, which is what lets nested counters share them.
thread_local std::int64_t threadAllocations = 0;
thread_local std::int64_t threadDeallocations = 0;

// The depth is a number, not a flag, so an inner counter that disarms leaves the outer one
// counting.
void noteAllocation() noexcept
{
    if (armedDepth > 0)
        ++threadAllocations;
}

// Deleting a null pointer frees nothing and is not counted.
void noteDeallocation (void* p) noexcept
{
    if (armedDepth > 0 && p != nullptr)
        ++threadDeallocations;
}

#if ! HALVEK_SANITIZED_ALLOCATOR
// Returns null on failure and leaves it to the calling operator to throw or not. A size of 0 asks
// for one byte, because malloc (0) may answer null, which would look like a failure. The attempt
// is counted before malloc runs, so a failed one counts as well.
void* allocate (std::size_t size) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally requires:
    // 100 bytes at alignment 64 give (100 + 63) / 64 * 64 = 128, and 0 bytes give 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}

// Serves plain and aligned blocks alike, since free also takes what aligned_alloc returned.
void release (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}

#endif

halvek::test::AllocationCount threadCount()
{
    return { threadAllocations, threadDeallocations };
}
} // namespace

namespace halvek::test
{
// A counter destroyed while armed must still lower armedDepth, or the thread would go on counting
// for good.
AllocationCounter::~AllocationCounter()
{
    disarm();
}

// Arming twice keeps the first starting point. Depth and totals are thread-local, so arm() and
// disarm() must run on the same thread.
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
    // Adds to the sum, so one counter can be armed several times. When nested, an outer counter
    // armed at total 0 and an inner one armed at 1 that both end at 2 report 2 and 1.
    sum.allocations += now.allocations - atArm.allocations;
    sum.deallocations += now.deallocations - atArm.deallocations;
}

// While armed, adds the span still running to a copy, so asking neither ends the count nor changes
// it.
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

#if HALVEK_SANITIZED_ALLOCATOR
namespace
{
void mallocHook (const volatile void*, std::size_t)
{
    noteAllocation();
}

void freeHook (const volatile void* p)
{
    noteDeallocation (const_cast<void*> (p));
}

// The constant exists for its initialiser, which installs the hooks during static initialisation;
// allocations made before that go unseen.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace
#else
// The throwing forms may not return null, so a failed allocation becomes bad_alloc here.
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

// The nothrow forms hand the null on to the caller.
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

// The delete forms all end in release(): free needs neither size nor alignment. They are replaced
// together with the new forms so that a block from malloc or aligned_alloc always goes back
// through free.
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
#endif
