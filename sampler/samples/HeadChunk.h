// An arena shared by the preloaded heads of one sample pack: 64-byte aligned, carved in 64-byte
// aligned slices, freed with the last sample that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace halvek::sampler
{
struct HeadChunk
{
    static constexpr std::size_t alignment = 64;

    explicit HeadChunk (std::uint64_t capacityBytes);

    std::uint64_t capacity = 0, used = 0;
    std::uint8_t* base = nullptr;

private:
    struct Free
    {
        void operator() (std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> memory;
};

inline std::uint64_t roundUpTo64 (std::uint64_t n) { return (n + 63) & ~std::uint64_t (63); }
} // namespace halvek::sampler
