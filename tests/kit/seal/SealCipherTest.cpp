// The positional keystream cipher, the key check and the pack key id.
#include "kit/seal/SealCipher.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace halvek::sampler
{
namespace
{
// Checks a cipher that combines data with a keystream chosen by key, key id and byte position.
// Applying the same stream twice restores the data, so one function both enciphers and deciphers,
// and a part can be opened without the bytes before it. The rest pins down the formats that other
// tools depend on: the key check, the pack key id and the byte order of a key.
std::vector<std::uint8_t> counting (std::size_t size)
{
    std::vector<std::uint8_t> bytes (size);
    std::iota (bytes.begin(), bytes.end(), std::uint8_t (7));
    return bytes;
}

TEST (SealCipher, ZeroKeyAndNonceGiveTheStandardChaCha20Keystream)
{
    // The first keystream block of ChaCha20 (64-bit nonce) for an all-zero key and nonce.
    const std::vector<std::uint8_t> expected { 0x76, 0xb8, 0xe0, 0xad, 0xa0, 0xf1, 0x3d, 0x90,
                                               0x40, 0x5d, 0x6a, 0xe5, 0x53, 0x86, 0xbd, 0x28 };
    // Enciphering zeros yields the keystream itself, so the result can be compared with the
    // expected bytes directly.
    std::vector<std::uint8_t> bytes (16, 0);
    applySealStream (std::span<std::uint8_t> (bytes), ContentKey {}, 0, 0);
    EXPECT_EQ (bytes, expected);
}

TEST (SealCipher, AnyRangeDeciphersInPlaceAtItsOwnPosition)
{
    const auto key = randomContentKey();
    const auto keyId = randomKeyId();
    const auto plain = counting (1000);
    auto sealed = plain;
    applySealStream (std::span<std::uint8_t> (sealed), key, keyId, 0);
    ASSERT_NE (sealed, plain);

    struct Range
    {
        std::size_t begin, size;
    };
    // ChaCha20 works in blocks of 64 bytes, and the ranges probe the borders: { 63, 2 } takes the
    // last byte of one block and the first of the next, { 64, 64 } is exactly one block, and { 65,
    // 200 } starts one byte into a block and ends inside a later one. { 17, 983 } runs to the end
    // of the 1000 bytes, and { 5, 0 } is empty.
    const Range ranges[] = { { 0, 1 }, { 1, 63 }, { 63, 2 }, { 64, 64 }, { 65, 200 },
                             { 127, 1 }, { 130, 500 }, { 999, 1 }, { 17, 983 }, { 5, 0 } };
    for (const auto& range : ranges)
    {
        std::vector<std::uint8_t> part (sealed.begin() + long (range.begin),
                                        sealed.begin() + long (range.begin + range.size));
        // The part is a buffer of its own that starts at index 0, so its place in the whole has to
        // be passed as the position.
        applySealStream (std::span<std::uint8_t> (part), key, keyId, range.begin);
        EXPECT_TRUE (std::equal (part.begin(), part.end(), plain.begin() + long (range.begin)))
            << "range at " << range.begin << " of " << range.size;
    }
}

TEST (SealCipher, KeystreamDependsOnKeyKeyIdAndPosition)
{
    const auto key = randomContentKey();
    auto stream = [] (const ContentKey& k, std::uint64_t id, std::uint64_t position)
    {
        std::vector<std::uint8_t> bytes (32, 0);
        applySealStream (std::span<std::uint8_t> (bytes), k, id, position);
        return bytes;
    };
    const auto base = stream (key, 1, 0);
    EXPECT_NE (base, stream (randomContentKey(), 1, 0));
    EXPECT_NE (base, stream (key, 2, 0));
    // Moving on by a single byte already has to give other output, even though both positions lie
    // in the same block.
    EXPECT_NE (base, stream (key, 1, 1));
    EXPECT_EQ (base, stream (key, 1, 0));
}

TEST (SealCipher, KeyCheckFitsOnlyItsKeyAndKeyId)
{
    const auto key = randomContentKey();
    const auto other = randomContentKey();
    const auto check = sealKeyCheck (key, 42);
    EXPECT_TRUE (keyFits (key, 42, check));
    // The key id goes into the check, so the right key is refused under a neighbouring id.
    EXPECT_FALSE (keyFits (key, 43, check));
    EXPECT_FALSE (keyFits (other, 42, check));
}

TEST (SealCipher, KeyCheckAndPackKeyIdAreEightByteBlake2b)
{
    // Values of BLAKE2b with an 8-byte digest, computed independently: sealing tools must agree.
    ContentKey key;
    key.words = { 1, 2, 3, 4 };
    EXPECT_EQ (sealKeyCheck (key, 0x0123456789abcdefull), 0xea5a6c8d4196e8d7ull);
    std::array<std::uint8_t, 16> packId {};
    std::iota (packId.begin(), packId.end(), std::uint8_t (1));
    EXPECT_EQ (packKeyId (packId), 0x780a2fa34a7092bcull);
}

TEST (SealCipher, ContentKeyBytesAreLittleEndianWords)
{
    std::array<std::uint8_t, 32> bytes {};
    std::iota (bytes.begin(), bytes.end(), std::uint8_t (0));
    const auto key = ContentKey::fromBytes (bytes);
    // Byte 0 is the lowest byte of word 0, and word 3 takes bytes 24 to 31, so 0x18 is its lowest
    // byte and 0x1f its highest.
    EXPECT_EQ (key.words[0], 0x0706050403020100ull);
    EXPECT_EQ (key.words[3], 0x1f1e1d1c1b1a1918ull);
    EXPECT_EQ (key.toBytes(), bytes);
}
} // namespace
} // namespace halvek::sampler
