// Mapped and heap blocks of zeros.
#include "core/memory/ZeroPages.h"

#include <cstdlib>
#include <sys/mman.h>

namespace halvek
{
void* takeZeroPages (std::size_t bytes) noexcept
{
    // An empty request still gets a block of its own, so null can only mean that memory could not
    // be had.
    if (bytes == 0)
        bytes = 1;
    if (bytes < zeroPageBlockBytes)
        return std::calloc (1, bytes);
    void* block = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void releaseZeroPages (void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if (bytes == 0)
        bytes = 1;
    // The size alone picks the way back: 65535 bytes came from calloc, 65536 from mmap.
    if (bytes < zeroPageBlockBytes)
        std::free (block);
    else
        (void)::munmap (block, bytes);
}
} // namespace halvek
