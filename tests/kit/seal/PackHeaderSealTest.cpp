// Sealed sample pack headers: only bytes 28..119 are enciphered, at their file offsets.
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealCipher.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace halvek::sampler
{
namespace
{
// Seals a header filled with a known pattern and checks which bytes change: the flag at byte 8,
// the region from byte 28 to 119 and the key check in bytes 120 to 127. Sealing is given its key
// directly, while unsealing finds it on the process-wide ring, so the key must be added first.
std::array<std::uint8_t, packHeaderSize> plainHeader()
{
    std::array<std::uint8_t, packHeaderSize> header {};
    std::iota (header.begin(), header.end(), std::uint8_t (3));
    // The count would leave 11 here, so the flag byte is cleared to make the header a plain one.
    header[8] = 0;
    return header;
}

TEST (PackHeaderSeal, SealingTouchesOnlyTheRegionFlagAndCheck)
{
    const auto key = randomContentKey();
    const auto plain = plainHeader();
    auto header = plain;
    sealPackHeader (header, key);

    EXPECT_TRUE (isPackHeaderSealed (header));
    EXPECT_TRUE (std::equal (header.begin(), header.begin() + 8, plain.begin()));
    EXPECT_TRUE (std::equal (header.begin() + 9, header.begin() + 28, plain.begin() + 9));
    EXPECT_FALSE (std::equal (header.begin() + 28, header.begin() + 120, plain.begin() + 28));

    // The check is stored little-endian: byte 120 is the lowest, and byte 127 is shifted up by 56
    // bits.
    std::uint64_t check = 0;
    for (std::size_t i = 0; i < 8; ++i)
        check |= std::uint64_t (header[120 + i]) << (8 * i);
    EXPECT_EQ (check, sealKeyCheck (key, packHeaderKeyId (header)));
}

TEST (PackHeaderSeal, UnsealingNeedsTheKeyOnTheRing)
{
    const auto key = randomContentKey();
    const auto plain = plainHeader();
    auto header = plain;
    sealPackHeader (header, key);
    const auto sealed = header;

    // The random key is not on the ring yet. The refusal must leave the header byte for byte as it
    // was, still sealed.
    EXPECT_FALSE (unsealPackHeader (header));
    EXPECT_EQ (header, sealed);

    addContentKey (key);
    ASSERT_TRUE (unsealPackHeader (header));
    EXPECT_TRUE (std::equal (header.begin() + 28, header.begin() + 120, plain.begin() + 28));
}

TEST (PackHeaderSeal, RegionIsEncipheredAtItsFileOffsets)
{
    // A field inside the region deciphers on its own from its file offset with the pack's key.
    const auto key = randomContentKey();
    const auto plain = plainHeader();
    auto header = plain;
    sealPackHeader (header, key);
    std::array<std::uint8_t, 16> field {};
    std::copy (header.begin() + 72, header.begin() + 88, field.begin());
    // The position is the field's file offset, 72, and not 44, its offset inside the region; 44
    // would select other keystream bytes.
    applySealStream (std::span<std::uint8_t> (field), key, packHeaderKeyId (header), 72);
    EXPECT_TRUE (std::equal (field.begin(), field.end(), plain.begin() + 72));
}
} // namespace
} // namespace halvek::sampler
