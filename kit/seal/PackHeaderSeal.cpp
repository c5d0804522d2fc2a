// Sealing and unsealing of sample pack headers.
#include "kit/seal/PackHeaderSeal.h"

#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealCipher.h"

namespace halvek::sampler
{
namespace
{
// Seals and unseals a pack header in place. The pack id, the flag byte and the key check lie
// outside the enciphered range, so a sealed header still yields the key id and check that select
// its key.
std::span<std::uint8_t> sealedRegion (PackHeader header)
{
    return header.subspan (packSealedBegin, packSealedEnd - packSealedBegin);
}
} // namespace

bool isPackHeaderSealed (std::span<const std::uint8_t, packHeaderSize> header)
{
    return (header[8] & packSealedFlag) != 0;
}

std::uint64_t packHeaderKeyId (std::span<const std::uint8_t, packHeaderSize> header)
{
    return packKeyId (header.subspan<packIdOffset, 16>());
}

std::optional<ContentKey> findPackHeaderKey (std::span<const std::uint8_t, packHeaderSize> header)
{
    std::uint64_t keyCheck = 0;
    // Least significant byte first, the order in which sealPackHeader writes the check.
    for (std::size_t i = 0; i < 8; ++i)
        keyCheck |= std::uint64_t (header[packKeyCheckOffset + i]) << (8 * i);
    return findContentKey (packHeaderKeyId (header), keyCheck);
}

bool unsealPackHeader (PackHeader header)
{
    const auto key = findPackHeaderKey (header);
    if (! key)
        return false;
    // The flag is neither tested nor cleared, and the cipher is its own inverse, so a second call
    // would encipher the header again.
    applySealStream (sealedRegion (header), *key, packHeaderKeyId (header), packSealedBegin);
    return true;
}

void sealPackHeader (PackHeader header, const ContentKey& key)
{
    const auto keyId = packHeaderKeyId (header);
    header[8] |= packSealedFlag;
    const auto keyCheck = sealKeyCheck (key, keyId);
    for (std::size_t i = 0; i < 8; ++i)
        header[packKeyCheckOffset + i] = std::uint8_t (keyCheck >> (8 * i));
    applySealStream (sealedRegion (header), key, keyId, packSealedBegin);
}
} // namespace halvek::sampler
