// Fresh memory that is about to be written whole has its pages made present in one call instead
// of one page fault per 4 KB page as the writes reach them. Where faults are dear (virtual machines,
// where each one is a trip through the hypervisor) that is several times cheaper; elsewhere it costs
// about what the faults would.
#pragma once

#include <cstddef>

namespace halvek
{
// Blocks smaller than this are left to fault as they are written.
inline constexpr std::size_t populatedBlockBytes = std::size_t{64} << 10;

// Makes the pages under [data, data + bytes) present and writable, without changing their contents.
// Advice only: nothing happens for small blocks, and nothing is reported when the system declines.
void populatePages (void* data, std::size_t bytes) noexcept;

// The same at any size: for memory that the audio thread will write, where even one fault is one
// too many.
void makePagesPresent (void* data, std::size_t bytes) noexcept;
} // namespace halvek

namespace halvek
{
// vector.assign (count, value), the storage's pages populated before they are written.
template <typename Vector>
void assignPopulated (Vector& vector, std::size_t count, const typename Vector::value_type& value)
{
    if (vector.capacity() < count)
    {
        Vector fresh (vector.get_allocator());
        fresh.reserve (count);
        populatePages (fresh.data(), count * sizeof (typename Vector::value_type));
        vector.swap (fresh);
    }
    vector.assign (count, value);
}

// vector.resize (count), the pages of newly reserved storage populated before the new elements are made.
template <typename Vector> void resizePopulated (Vector& vector, std::size_t count)
{
    if (vector.capacity() < count)
    {
        vector.reserve (count);
        populatePages (vector.data(), count * sizeof (typename Vector::value_type));
    }
    vector.resize (count);
}
} // namespace halvek
