// The primitives of sealing: the keystream cipher addressed by byte position, the key check that
// tells whether a key fits a key id, and the key id of a sample pack.
#pragma once

#include "kit/seal/ContentKey.h"

#include <cstdint>
#include <span>

namespace halvek::sampler
{
// Enciphers or deciphers (the same operation) bytes in place with ChaCha20 keyed by the content
// key, the 64-bit key id (little-endian) as the 8-byte nonce, and the keystream taken from byte
// `position` on: byte i of the range uses keystream byte position + i. Any sub-range of a sealed
// stream can therefore be deciphered on its own, at any offset.
void applySealStream (std::span<std::uint8_t> bytes, const ContentKey& key, std::uint64_t keyId,
                      std::uint64_t position);
void applySealStream (std::span<char> bytes, const ContentKey& key, std::uint64_t keyId,
                      std::uint64_t position);

// The key check: the 8-byte keyed BLAKE2b of the key id's 8 little-endian bytes, read little-endian.
std::uint64_t sealKeyCheck (const ContentKey& key, std::uint64_t keyId);
bool keyFits (const ContentKey& key, std::uint64_t keyId, std::uint64_t keyCheck);

// A sample pack's key id: the 8-byte BLAKE2b (unkeyed) of its 16-byte pack id, read little-endian.
std::uint64_t packKeyId (std::span<const std::uint8_t, 16> packId);

// A key id from the system's random source, so that no two envelopes share a keystream.
std::uint64_t randomKeyId();
} // namespace halvek::sampler
