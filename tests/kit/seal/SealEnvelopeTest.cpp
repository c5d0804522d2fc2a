// The seal envelope: plain data passes, sealed data opens with a fitting key and only then.
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealEnvelope.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
// Wraps text in a sealed envelope and opens it again with a key passed as a hint or found on the
// process-wide ring. Unsealing has three outcomes: data that is not sealed comes back unchanged,
// sealed data with a fitting key gives the plain text, and sealed data without one gives nullopt.
TEST (SealEnvelope, PlainDataPassesUnchanged)
{
    // The last two cases are 44 bytes long, so it is their first four bytes that rule them out:
    // one has a 2 after the letters, the other has them in lower case.
    const std::string cases[] = {
        "",
        "{\"format\":\"halvek-kit\"}",
        std::string ("HSL\x01", 4) + std::string (15, 'x'), // 19 bytes: too short to be sealed
        std::string ("HSL\x02", 4) + std::string (40, 'x'),
        std::string ("hsl\x01", 4) + std::string (40, 'x'),
    };
    for (const auto& data : cases)
    {
        EXPECT_FALSE (readSealEnvelope (data));
        EXPECT_EQ (unseal (data, nullptr), data);
    }
}

TEST (SealEnvelope, SealedDataWithoutAFittingKeyGivesNothing)
{
    const auto sealed = seal ("the kit", randomContentKey());
    ASSERT_TRUE (readSealEnvelope (sealed));
    EXPECT_EQ (unseal (sealed, nullptr), std::nullopt);
    const auto wrong = randomContentKey();
    EXPECT_EQ (unseal (sealed, &wrong), std::nullopt);
}

TEST (SealEnvelope, SealedDataOpensWithTheHintOrTheRing)
{
    const std::string plain = "{\"format\":\"halvek-kit\",\"version\":1}";
    const auto key = randomContentKey();
    const auto sealed = seal (plain, key);
    EXPECT_EQ (sealed.size(), plain.size() + sealEnvelopeSize);
    EXPECT_EQ (sealed.find ("halvek-kit"), std::string::npos);

    EXPECT_EQ (unseal (sealed, &key), plain);
    const auto wrongHint = randomContentKey();
    // This has to run before the key goes on the ring, because afterwards the same wrong hint no
    // longer prevents opening, as the last line of the test shows.
    EXPECT_EQ (unseal (sealed, &wrongHint), std::nullopt);
    addContentKey (key);
    EXPECT_EQ (unseal (sealed, nullptr), plain);
    EXPECT_EQ (unseal (sealed, &wrongHint), plain);
}

TEST (SealEnvelope, EveryEnvelopeHasItsOwnKeyId)
{
    const auto key = randomContentKey();
    const auto first = readSealEnvelope (seal ("same", key));
    const auto second = readSealEnvelope (seal ("same", key));
    ASSERT_TRUE (first && second);
    EXPECT_NE (first->keyId, second->keyId);
}

TEST (SealEnvelope, EmptyPayloadIsSealedAndOpened)
{
    const auto key = randomContentKey();
    const auto sealed = seal ("", key, 9);
    EXPECT_EQ (sealed.size(), sealEnvelopeSize);
    EXPECT_EQ (readSealEnvelope (sealed)->keyId, 9u);
    // An empty string is a successful result here and differs from nullopt, which means that no
    // key fitted.
    EXPECT_EQ (unseal (sealed, &key), std::string());
}
} // namespace
} // namespace halvek::sampler
