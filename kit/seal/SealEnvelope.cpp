// Reading, opening and writing seal envelopes.
#include "kit/seal/SealEnvelope.h"

#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealCipher.h"

#include <span>

namespace halvek::sampler
{
namespace
{
// Writes and opens envelopes that carry their key id and key check in clear ahead of the payload.
// Opening reads those two numbers, finds a key that fits them, then strips the envelope and
// deciphers what remains; sealing does the same steps backwards.
std::uint64_t readU64 (std::string_view data, std::size_t at)
{
    std::uint64_t value = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
    // bits.
    for (std::size_t i = 0; i < 8; ++i)
        value |= std::uint64_t (static_cast<unsigned char> (data[at + i])) << (8 * i);
    return value;
}

void appendU64 (std::string& out, std::uint64_t value)
{
    for (std::size_t i = 0; i < 8; ++i)
        out.push_back (char (value >> (8 * i)));
}
} // namespace

std::optional<SealEnvelope> readSealEnvelope (std::string_view data)
{
    // The size test comes first, so the fixed reads at 4 and 12, which end at byte 20, stay inside
    // the data.
    if (data.size() < sealEnvelopeSize || data.substr (0, sealEnvelopeMagic.size()) != sealEnvelopeMagic)
        return std::nullopt;
    return SealEnvelope { readU64 (data, 4), readU64 (data, 12) };
}

std::optional<std::string> unseal (std::string data, const ContentKey* hint)
{
    const auto envelope = readSealEnvelope (data);
    if (! envelope)
        return data;

    std::optional<ContentKey> key;
    // A hint that doesn't fit is no error; the ring is searched instead.
    if (hint != nullptr && keyFits (*hint, envelope->keyId, envelope->keyCheck))
        key = *hint;
    else
        key = findContentKey (envelope->keyId, envelope->keyCheck);
    if (! key)
        return std::nullopt;

    // The envelope's numbers were copied out earlier, so its bytes can go. The payload then starts
    // at index 0, matching keystream position 0.
    data.erase (0, sealEnvelopeSize);
    applySealStream (std::span<char> (data.data(), data.size()), *key, envelope->keyId, 0);
    return data;
}

std::string seal (std::string_view plain, const ContentKey& key)
{
    return seal (plain, key, randomKeyId());
}

std::string seal (std::string_view plain, const ContentKey& key, std::uint64_t keyId)
{
    std::string out;
    out.reserve (sealEnvelopeSize + plain.size());
    out.append (sealEnvelopeMagic);
    appendU64 (out, keyId);
    appendU64 (out, sealKeyCheck (key, keyId));
    out.append (plain);
    // Only the part after the 20 envelope bytes is enciphered. Empty plain data gives a bare
    // 20-byte envelope, which unseal turns back into an empty string.
    applySealStream (std::span<char> (out.data() + sealEnvelopeSize, plain.size()), key, keyId, 0);
    return out;
}
} // namespace halvek::sampler
