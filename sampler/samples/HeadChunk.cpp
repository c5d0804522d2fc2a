// The aligned arena of preloaded heads.
#include "sampler/samples/HeadChunk.h"

#include <cstdlib>
#include <new>

namespace halvek::sampler
{
void HeadChunk::Free::operator() (std::uint8_t* p) const { std::free (p); }

HeadChunk::HeadChunk (std::uint64_t capacityBytes) : capacity (capacityBytes)
{
    auto* p = static_cast<std::uint8_t*> (std::aligned_alloc (alignment, roundUpTo64 (std::max<std::uint64_t> (capacityBytes, 1))));
    if (p == nullptr)
        throw std::bad_alloc();
    memory.reset (p);
    base = p;
}
} // namespace halvek::sampler
