// One block of memory for many long-lived records, advised to the kernel for 2 MB pages: filling
// it takes a page fault per 2 MB instead of one per 4 KB, which dominates the cost of writing fresh
// memory where faults are dear (virtual machines). Records are taken from it by a bump pointer that
// any thread may move; nothing is returned before the whole block goes.
#pragma once

#include <atomic>
#include <cstddef>

// Set where AddressSanitizer is on: the block then marks the room not taken, and the pieces given
// back, unaddressable.
#if defined(__SANITIZE_ADDRESS__)
#define HALVEK_POISON_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVEK_POISON_BLOCKS 1
#endif
#endif

namespace halvek
{
class HugePageBlock
{
public:
    // Room for `bytes`: whole 2 MB pages, the rest rounded up to a 2 MB page when at least half of
    // one, else to 4 KB pages; an empty block when that fails.
    explicit HugePageBlock (std::size_t bytes) noexcept;
    ~HugePageBlock();
    HugePageBlock (const HugePageBlock&) = delete;
    HugePageBlock& operator= (const HugePageBlock&) = delete;

    // Uninitialised room for `bytes` aligned to `alignment` (a power of two up to 4096), or null
    // when the block is empty or full. Any thread.
    void* take (std::size_t bytes, std::size_t alignment) noexcept;

    // Marks a piece taken from the block as no longer used. Its room is not taken again; under
    // AddressSanitizer, as the room not yet taken, it is unaddressable, so that a touch of it is
    // reported as one of a freed heap block would be. Any thread.
    void giveBack (const void* piece, std::size_t bytes) noexcept;

    // Whether `pointer` lies in this block.
    bool owns (const void* pointer) const noexcept;

    std::size_t capacity() const noexcept { return size; }

    static constexpr std::size_t pageBytes = std::size_t{2} << 20;

private:
    unsigned char* base = nullptr;
    std::size_t size = 0;
    std::atomic<std::size_t> used{0};
};
} // namespace halvek
