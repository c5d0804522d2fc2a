// Sealing of a sample pack's 128-byte header: the flag bit 2 of byte 8 marks it, bytes 28..119
// are enciphered under the pack's key id (from the pack id at bytes 12..27) with keystream
// positions equal to file offsets, and bytes 120..127 hold the key check.
#pragma once

#include "kit/seal/ContentKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvek::sampler
{
inline constexpr std::size_t packHeaderSize = 128;
inline constexpr std::size_t packIdOffset = 12;
inline constexpr std::size_t packSealedBegin = 28;
inline constexpr std::size_t packSealedEnd = 120;
inline constexpr std::size_t packKeyCheckOffset = 120;
inline constexpr std::uint8_t packSealedFlag = 2;

using PackHeader = std::span<std::uint8_t, packHeaderSize>;

bool isPackHeaderSealed (std::span<const std::uint8_t, packHeaderSize> header);

// The pack's key id (a hash of the pack id) and the ring's key that fits the header's key check;
// nullopt when no key fits. Pack data sealed beside the header uses the same key and key id.
std::uint64_t packHeaderKeyId (std::span<const std::uint8_t, packHeaderSize> header);
std::optional<ContentKey> findPackHeaderKey (std::span<const std::uint8_t, packHeaderSize> header);

// Deciphers bytes 28..119 in place (the flag and key check stay); false, with the header
// untouched, when no key on the ring fits.
bool unsealPackHeader (PackHeader header);

// Marks the header sealed, writes the key check and enciphers bytes 28..119 in place.
void sealPackHeader (PackHeader header, const ContentKey& key);
} // namespace halvek::sampler
