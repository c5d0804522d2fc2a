// An allocator for lines of numbers that start as zeros and may stay untouched for long (delay lines
// sized for the longest delay but used only while a delay is set): a block of 64 KiB and more is a
// mapping of its own, whose pages read as zeros and become resident only when first written;
// smaller blocks come zeroed from the heap. Elements made without a value are left as the zeros
// they already are, so `std::vector<float, ZeroPageAllocator<float>> line (n)` costs no memory
// until it is written.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace halvek
{
// Blocks of at least this size are mapped on their own.
inline constexpr std::size_t zeroPageBlockBytes = std::size_t{64} << 10;

// `bytes` of zeros: mapped when at least zeroPageBlockBytes, else from the heap; null when they
// cannot be had. Freed by releaseZeroPages with the same size.
void* takeZeroPages (std::size_t bytes) noexcept;
void releaseZeroPages (void* block, std::size_t bytes) noexcept;

template <typename T> struct ZeroPageAllocator
{
    static_assert (std::is_arithmetic_v<T>, "zero pages hold numbers, whose zero is all zero bits");
    using value_type = T;

    ZeroPageAllocator() noexcept = default;
    template <typename U> ZeroPageAllocator (const ZeroPageAllocator<U>&) noexcept {}

    T* allocate (std::size_t n)
    {
        if (n > std::size_t (-1) / sizeof (T))
            throw std::bad_array_new_length();
        if (void* block = takeZeroPages (n * sizeof (T)))
            return static_cast<T*> (block);
        throw std::bad_alloc();
    }
    void deallocate (T* p, std::size_t n) noexcept { releaseZeroPages (p, n * sizeof (T)); }

    // A value-made element is the zero already there: nothing is written.
    template <typename U> void construct (U*) noexcept {}
    template <typename U, typename... A> void construct (U* p, A&&... args)
    {
        ::new (static_cast<void*> (p)) U (std::forward<A> (args)...);
    }
    template <typename U> bool operator== (const ZeroPageAllocator<U>&) const noexcept { return true; }
};

// Asks a ZeroPageArray to leave its records as the zeros they are, unmade: for records whose set-up
// call writes every member it later reads, so that not even their initialisers touch a page.
struct LeftAsZeros
{
};
inline constexpr LeftAsZeros leftAsZeros{};

// A fixed number of records made in zero pages by default-initialisation: members without an
// initialiser (large rings a record writes before it reads) stay the zeros of pages that become
// resident only where written, so that records which never run cost next to no memory.
template <typename T> class ZeroPageArray
{
public:
    explicit ZeroPageArray (std::size_t count) : count (count)
    {
        take();
        for (std::size_t i = 0; i < count; ++i)
            ::new (static_cast<void*> (items + i)) T;
    }
    // Records of all zero bytes, left so (plain data only: nothing to make or to destroy).
    ZeroPageArray (std::size_t count, LeftAsZeros) : count (count)
    {
        static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                       "only plain records can be left as zeros");
        take();
    }
    ~ZeroPageArray()
    {
        for (std::size_t i = 0; i < count; ++i)
            items[i].~T();
        releaseZeroPages (items, count * sizeof (T));
    }
    ZeroPageArray (const ZeroPageArray&) = delete;
    ZeroPageArray& operator= (const ZeroPageArray&) = delete;

    std::size_t size() const noexcept { return count; }
    T& operator[] (std::size_t i) noexcept { return items[i]; }
    const T& operator[] (std::size_t i) const noexcept { return items[i]; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }

private:
    void take()
    {
        if (count > std::size_t (-1) / sizeof (T))
            throw std::bad_array_new_length();
        static_assert (alignof (T) <= alignof (std::max_align_t), "zero pages are aligned as the heap is");
        items = static_cast<T*> (takeZeroPages (count * sizeof (T)));
        if (items == nullptr)
            throw std::bad_alloc();
    }

    std::size_t count;
    T* items = nullptr;
};
} // namespace halvek
