// One stored 24-bit PCM sample (3 little-endian bytes, two's complement) and its float value, the
// integer times 2^-23 (exact: a 24-bit integer times a power of two).
#pragma once

#include <cstdint>

namespace halvek::sampler
{
inline constexpr float stored24Unit = 1.0f / 8388608.0f;

// The sign-extended sample at p.
inline std::int32_t stored24At (const std::uint8_t* p) noexcept
{
    return (std::int32_t) (((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 24)) >> 8;
}
} // namespace halvek::sampler
