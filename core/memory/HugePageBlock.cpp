// The block's allocation and advice, and its bump pointer.
#include "core/memory/HugePageBlock.h"

#include <cstdlib>
#include <functional>
#include <sys/mman.h>

namespace halvek
{
HugePageBlock::HugePageBlock (std::size_t bytes) noexcept
{
    if (bytes == 0 || bytes > (std::size_t{1} << 40))
        return;
    const std::size_t rounded = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    base = static_cast<unsigned char*> (std::aligned_alloc (pageBytes, rounded));
    if (base == nullptr)
        return;
    size = rounded;
    // Advice only: where the kernel has no transparent huge pages the block fills 4 KB at a time.
    (void)::madvise (base, size, MADV_HUGEPAGE);
}

HugePageBlock::~HugePageBlock()
{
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
            return base + aligned;
    }
}

bool HugePageBlock::owns (const void* pointer) const noexcept
{
    const auto* p = static_cast<const unsigned char*> (pointer);
    return base != nullptr && std::greater_equal<const unsigned char*>() (p, base) &&
           std::less<const unsigned char*>() (p, base + size);
}
} // namespace halvek
