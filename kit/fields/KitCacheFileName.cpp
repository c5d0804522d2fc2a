// Measure-cache file names from kit paths.
#include "kit/fields/KitCacheFileName.h"

namespace halvek::drums
{
// Hashes the path bytes and spells the result as a fixed-length hexadecimal name.
std::uint64_t kitPathHash (std::string_view kitPath) noexcept
{
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t hash = kitCacheHashBasis;
    for (const char c : kitPath)
    {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // change the upper hash bits.
        hash ^= static_cast<unsigned char> (c);
        hash *= prime;
    }
    return hash;
}

std::string kitCacheFileName (std::string_view kitPath)
{
    constexpr char digits[] = "0123456789abcdef";
    std::string name (16, '0');
    auto hash = kitPathHash (kitPath);
    // Fills from the right, lowest four bits first.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        name[static_cast<std::size_t> (i)] = digits[hash & 0xf];
    return name + ".cache";
}
} // namespace halvek::drums
