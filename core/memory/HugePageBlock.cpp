// The block's allocation and advice, its bump pointer, and its marks for AddressSanitizer.
#include "core/memory/HugePageBlock.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sys/mman.h>

#ifdef HALVEK_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace halvek
{
namespace
{
// AddressSanitizer sees one heap block where the records of many lie: without this, a write past
// one of them into the room not taken, or into a piece given back, goes unreported. Its shadow
// marks 8-byte granules; a piece opens every granule it touches and a piece given back closes
// only the granules wholly its own, so that neighbouring pieces sharing a granule, taken or given
// back by threads at once, never close each other's bytes.
#ifdef HALVEK_POISON_BLOCKS
constexpr std::uintptr_t granule = 8;
#endif

void openRoom ([[maybe_unused]] const void* from, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef HALVEK_POISON_BLOCKS
    const auto start = reinterpret_cast<std::uintptr_t> (from) & ~(granule - 1);
    const auto end = (reinterpret_cast<std::uintptr_t> (from) + bytes + granule - 1) & ~(granule - 1);
    ASAN_UNPOISON_MEMORY_REGION (reinterpret_cast<void*> (start), end - start);
#endif
}

void closeRoom ([[maybe_unused]] const void* from, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef HALVEK_POISON_BLOCKS
    const auto start = (reinterpret_cast<std::uintptr_t> (from) + granule - 1) & ~(granule - 1);
    const auto end = (reinterpret_cast<std::uintptr_t> (from) + bytes) & ~(granule - 1);
    if (end > start)
        ASAN_POISON_MEMORY_REGION (reinterpret_cast<void*> (start), end - start);
#endif
}
} // namespace

HugePageBlock::HugePageBlock (std::size_t bytes) noexcept
{
    if (bytes == 0 || bytes > (std::size_t{1} << 40))
        return;
    // Whole 2 MB pages, and a tail of less than half a page in 4 KB pages: a mostly empty 2 MB page
    // would be resident whole once touched.
    constexpr std::size_t smallPage = 4096;
    const std::size_t whole = bytes / pageBytes * pageBytes;
    const std::size_t tail = bytes - whole;
    const std::size_t rounded =
        tail >= pageBytes / 2 ? whole + pageBytes : whole + (tail + smallPage - 1) / smallPage * smallPage;
    // posix_memalign, not aligned_alloc: the size need not be a multiple of the alignment.
    void* room = nullptr;
    if (::posix_memalign (&room, pageBytes, rounded) != 0)
        return;
    base = static_cast<unsigned char*> (room);
    size = rounded;
    // Advice only: where the kernel has no transparent huge pages the block fills 4 KB at a time.
    if (const std::size_t huge = size / pageBytes * pageBytes; huge > 0)
        (void)::madvise (base, huge, MADV_HUGEPAGE);
    closeRoom (base, size);
}

HugePageBlock::~HugePageBlock()
{
    if (base != nullptr)
        openRoom (base, size);
    std::free (base);
}

void* HugePageBlock::take (std::size_t bytes, std::size_t alignment) noexcept
{
    if (base == nullptr || alignment == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    std::size_t start = used.load (std::memory_order_relaxed);
    for (;;)
    {
        const std::size_t aligned = (start + alignment - 1) & ~(alignment - 1);
        if (aligned > size || bytes > size - aligned)
            return nullptr;
        if (used.compare_exchange_weak (start, aligned + bytes, std::memory_order_relaxed))
        {
            openRoom (base + aligned, bytes);
            return base + aligned;
        }
    }
}

void HugePageBlock::giveBack (const void* piece, std::size_t bytes) noexcept
{
    if (piece != nullptr && owns (piece))
        closeRoom (piece, bytes);
}

bool HugePageBlock::owns (const void* pointer) const noexcept
{
    const auto* p = static_cast<const unsigned char*> (pointer);
    return base != nullptr && std::greater_equal<const unsigned char*>() (p, base) &&
           std::less<const unsigned char*>() (p, base + size);
}
} // namespace halvek
