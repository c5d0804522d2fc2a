// The file name of a kit's measure cache, derived from the kit file's path so that every instance
// finds the same cache for the same kit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvek::drums
{
/** Start value of the path hash: fixed for every build and instance, and deliberately not the
    common FNV offset basis. */
inline constexpr std::uint64_t kitCacheHashBasis = 0x6a09e667f3bcc908ull;

/** 64-bit FNV-1a of the path's bytes, as they are (no case folding, no separator changes). */
std::uint64_t kitPathHash (std::string_view kitPath) noexcept;

/** The bare file name: the hash as 16 zero-padded lower-case hexadecimal digits, then ".cache". */
std::string kitCacheFileName (std::string_view kitPath);
} // namespace halvek::drums
