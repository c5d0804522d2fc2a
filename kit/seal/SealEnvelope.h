// The seal envelope that wraps a sealed kit text, container index or container entry:
// "HSL" 0x01, u64 key id, u64 key check (little-endian), then the enciphered payload.
#pragma once

#include "kit/seal/ContentKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvek::sampler
{
inline constexpr std::string_view sealEnvelopeMagic { "HSL\x01", 4 };
inline constexpr std::size_t sealEnvelopeSize = 20;

struct SealEnvelope
{
    std::uint64_t keyId = 0;
    std::uint64_t keyCheck = 0;
};

// The envelope of sealed data; nullopt for plain data (shorter than 20 bytes or another magic).
std::optional<SealEnvelope> readSealEnvelope (std::string_view data);

// Plain data comes back unchanged; sealed data comes back as its payload, deciphered in place
// (keystream position 0 is the first payload byte). The hint is tried first when it fits, then
// the key ring. nullopt when no key fits.
std::optional<std::string> unseal (std::string data, const ContentKey* hint);

// Seals plain data with the key under a fresh random key id.
std::string seal (std::string_view plain, const ContentKey& key);
// The same under a given key id; never reuse a key id with one key for different data.
std::string seal (std::string_view plain, const ContentKey& key, std::uint64_t keyId);
} // namespace halvek::sampler
