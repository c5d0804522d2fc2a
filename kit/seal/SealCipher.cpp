// ChaCha20 keystream by byte position and BLAKE2b checks, on libsodium.
#include "kit/seal/SealCipher.h"

#include "kit/seal/SodiumInit.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace halvek::sampler
{
namespace
{
// Deciphers and enciphers by XOR with a keystream that can be entered at any byte, and derives the
// checks and ids that pick the key. Numbers pass through the little-endian helpers on their way to
// and from the library, so results don't depend on the machine's byte order. Functions that call
// the library start it first, and copies of key bytes are wiped after use.
constexpr std::uint64_t blockSize = 64;

std::array<std::uint8_t, 8> littleEndian (std::uint64_t value)
{
    std::array<std::uint8_t, 8> bytes {};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t (value >> (8 * i));
    return bytes;
}

std::uint64_t fromLittleEndian (const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value |= std::uint64_t (bytes[i]) << (8 * i);
    return value;
}
} // namespace

void applySealStream (std::span<std::uint8_t> bytes, const ContentKey& key, std::uint64_t keyId,
                      std::uint64_t position)
{
    if (bytes.empty())
        return;
    detail::ensureSodium();

    auto keyBytes = key.toBytes();
    const auto nonce = littleEndian (keyId);
    // The library counts in 64-byte blocks, so the position is split: 28 gives block 0 and skip
    // 28, 130 gives block 2 and skip 2.
    auto block = position / blockSize;
    const auto skip = std::size_t (position % blockSize);
    auto* data = bytes.data();
    auto left = bytes.size();

    if (skip != 0)
    {
        // The range starts inside a block: take that block's keystream and use its tail.
        std::array<std::uint8_t, blockSize> stream {};
        // XOR over zeros leaves the bare keystream of this one block in the buffer.
        crypto_stream_chacha20_xor_ic (stream.data(), stream.data(), stream.size(), nonce.data(), block,
                                       keyBytes.data());
        // The range may end inside this block. From position 28, 92 bytes take 36 here and leave
        // 56 for block 1, while 10 bytes take 10 and leave none.
        const auto count = std::min<std::size_t> (left, blockSize - skip);
        for (std::size_t i = 0; i < count; ++i)
            data[i] ^= stream[skip + i];
        sodium_memzero (stream.data(), stream.size());
        data += count;
        left -= count;
        ++block;
    }
    // From here the data starts on a block boundary, so the library can run through the rest in
    // one call.
    if (left > 0)
        crypto_stream_chacha20_xor_ic (data, data, left, nonce.data(), block, keyBytes.data());

    sodium_memzero (keyBytes.data(), keyBytes.size());
}

void applySealStream (std::span<char> bytes, const ContentKey& key, std::uint64_t keyId,
                      std::uint64_t position)
{
    applySealStream (std::span<std::uint8_t> (reinterpret_cast<std::uint8_t*> (bytes.data()), bytes.size()),
                     key, keyId, position);
}

std::uint64_t sealKeyCheck (const ContentKey& key, std::uint64_t keyId)
{
    detail::ensureSodium();
    auto keyBytes = key.toBytes();
    const auto input = littleEndian (keyId);
    std::array<std::uint8_t, 8> out {};
    // BLAKE2b with an 8-byte digest (below the library's advisory minimum, which it accepts).
    if (crypto_generichash_blake2b (out.data(), out.size(), input.data(), input.size(), keyBytes.data(),
                                    keyBytes.size())
        != 0)
        throw std::runtime_error ("key check failed");
    sodium_memzero (keyBytes.data(), keyBytes.size());
    return fromLittleEndian (out.data());
}

// A fit means that the 64-bit checks agree; no payload is deciphered to find out.
bool keyFits (const ContentKey& key, std::uint64_t keyId, std::uint64_t keyCheck)
{
    return sealKeyCheck (key, keyId) == keyCheck;
}

std::uint64_t packKeyId (std::span<const std::uint8_t, 16> packId)
{
    detail::ensureSodium();
    std::array<std::uint8_t, 8> out {};
    // The null key with length 0 selects the unkeyed hash, so a pack's key id can be computed
    // before its content key is known.
    if (crypto_generichash_blake2b (out.data(), out.size(), packId.data(), packId.size(), nullptr, 0) != 0)
        throw std::runtime_error ("pack key id failed");
    return fromLittleEndian (out.data());
}

std::uint64_t randomKeyId()
{
    detail::ensureSodium();
    std::array<std::uint8_t, 8> bytes {};
    randombytes_buf (bytes.data(), bytes.size());
    return fromLittleEndian (bytes.data());
}
} // namespace halvek::sampler
