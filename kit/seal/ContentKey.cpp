// Conversion of content keys to and from their byte form, and random keys.
#include "kit/seal/ContentKey.h"

#include "kit/seal/SodiumInit.h"

#include <sodium.h>

#include <stdexcept>

namespace halvek::sampler
{
namespace detail
{
void ensureSodium()
{
    // sodium_init is safe to call from several threads; the static makes it run once.
    static const int result = sodium_init();
    if (result < 0)
        throw std::runtime_error ("the cipher library cannot start");
}
} // namespace detail

ContentKey ContentKey::fromBytes (std::span<const std::uint8_t, 32> bytes)
{
    ContentKey key;
    for (std::size_t i = 0; i < 32; ++i)
        key.words[i / 8] |= std::uint64_t (bytes[i]) << (8 * (i % 8));
    return key;
}

std::array<std::uint8_t, 32> ContentKey::toBytes() const
{
    std::array<std::uint8_t, 32> bytes {};
    for (std::size_t i = 0; i < 32; ++i)
        bytes[i] = std::uint8_t (words[i / 8] >> (8 * (i % 8)));
    return bytes;
}

ContentKey randomContentKey()
{
    detail::ensureSodium();
    std::array<std::uint8_t, 32> bytes {};
    randombytes_buf (bytes.data(), bytes.size());
    const auto key = ContentKey::fromBytes (bytes);
    sodium_memzero (bytes.data(), bytes.size());
    return key;
}
} // namespace halvek::sampler
