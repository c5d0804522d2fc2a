// How many of the whole pages under a block of memory are resident: what a test of memory that must
// stay untouched (or be made present) counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace halvek::test
{
// The resident whole pages under [data, data + bytes); SIZE_MAX when the system cannot tell.
inline std::size_t residentWholePages (const void* data, std::size_t bytes)
{
    const auto page = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    const auto from = ((std::uintptr_t)data + page - 1) & ~(page - 1);
    const auto to = ((std::uintptr_t)data + bytes) & ~(page - 1);
    if (from >= to)
        return 0;
    std::vector<unsigned char> pages ((to - from) / page);
    if (::mincore (reinterpret_cast<void*> (from), to - from, pages.data()) != 0)
        return SIZE_MAX;
    return (std::size_t)std::count_if (pages.begin(), pages.end(),
                                       [] (unsigned char p) { return (p & 1) != 0; });
}
} // namespace halvek::test
