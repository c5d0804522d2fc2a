// Sample packs that carry a kit index in their (possibly sealed) header.
#include "ContainerFixture.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/files/RegularFile.h"
#include "kit/seal/Seal.h"
#include "sampler/samples/testing/PackWriter.h"

#include <gtest/gtest.h>

namespace halvek::sampler::test
{
namespace
{
const std::array<std::uint8_t, 16> packId { 0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                            1,    2,    3,    4,    5,    6,    7,    8 };

class SamplePackIndex : public ContainerTest
{
protected:
    static KitContainerWriter kitAndGroove()
    {
        KitContainerWriter writer;
        writer.addEntry ("kit", "{\"format\":\"halvek-kit\"}");
        writer.addEntry ("grooves/a.mid", "MThd");
        return writer;
    }

    static std::string errorOfText (const std::string& path)
    {
        std::string error;
        EXPECT_FALSE (readKitText (path, &error)) << path;
        return error;
    }

    static std::string thrownByIndex (const std::string& path)
    {
        const auto file = openRegularFile (path);
        try
        {
            readContainerIndex (file.get());
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "nothing thrown";
    }
};

TEST_F (SamplePackIndex, PackOfVersionTwoIsAContainer)
{
    const auto path = write ("a.hsamples", kitAndGroove().toSamplePack (packId));
    EXPECT_TRUE (isKitContainer (path));
    const auto index = readKitFileIndex (path);
    ASSERT_TRUE (index);
    EXPECT_EQ ((*index)[0], (KitFileEntry { "kit", 128, 23 }));
    EXPECT_EQ (readKitText (path, nullptr), "{\"format\":\"halvek-kit\"}");
    EXPECT_EQ (readKitText (path + "/grooves/a.mid", nullptr), "MThd");
    EXPECT_TRUE (kitFileHasGrooves (path));
}

TEST_F (SamplePackIndex, HeaderWithoutAnIndexLocationIsNoContainer)
{
    struct Case
    {
        const char* name;
        std::int32_t version;
        std::uint64_t indexLength;
    };
    const Case cases[] = {
        { "version 1", 1, 8 }, { "version 0", 0, 8 }, { "negative version", -2, 8 }, { "no index", 2, 0 },
    };
    for (const auto& c : cases)
    {
        const auto bytes = encodeSamplePackHeader (c.version, packId, 128, c.indexLength)
                           + encodeKitFileIndex ({}) + std::string (4, '\0');
        const auto path = write (c.name, bytes);
        EXPECT_FALSE (isKitContainer (path)) << c.name;
        EXPECT_EQ (readKitFileIndex (path), std::nullopt) << c.name;
        const auto file = openRegularFile (path);
        EXPECT_EQ (packIndexLocation (file.get()), std::nullopt) << c.name;
    }
}

TEST_F (SamplePackIndex, VersionOnePackIsAContainerOnlyThroughATrailer)
{
    // A version 1 header whose index fields point somewhere: ignored; the trailer decides.
    const auto header = encodeSamplePackHeader (1, packId, 0, 4);
    const auto data = std::string ("{}");
    const auto index = encodeKitFileIndex ({ { "kit", 128, 2 } });
    const auto path = write ("v1.hsamples", header + data + index + encodeKitFileTrailer (130, index.size()));
    EXPECT_TRUE (isKitContainer (path));
    EXPECT_EQ (readKitText (path, nullptr), "{}");
}

TEST_F (SamplePackIndex, PackIndexLocationsThatDoNotAddUpAreDamaged)
{
    const std::uint64_t fileSize = 128 + 64;
    struct Case
    {
        const char* name;
        std::uint64_t offset, length;
    };
    const Case cases[] = {
        { "offset beyond the file", fileSize + 1, 1 },
        { "length beyond the file", 128, fileSize - 128 + 1 },
        { "length wraps", 130, ~std::uint64_t (0) },
        { "length above the cap", 128, 64ull * 1024 * 1024 + 1 },
    };
    for (const auto& c : cases)
    {
        const auto path = write (c.name, encodeSamplePackHeader (2, packId, c.offset, c.length) + std::string (64, '\0'));
        EXPECT_TRUE (isKitContainer (path)) << c.name;
        EXPECT_EQ (thrownByIndex (path), "damaged kit file") << c.name;
        EXPECT_EQ (errorOfText (path), "damaged kit file") << c.name;
    }
}

TEST_F (SamplePackIndex, SealedHeaderWithoutItsKeyIsReportedAsSealed)
{
    const auto key = randomContentKey();
    const auto path = write ("sealed.hsamples", kitAndGroove().toSamplePack (packId, 2, &key));

    EXPECT_FALSE (isKitContainer (path));
    EXPECT_EQ (readKitFileIndex (path), std::nullopt);
    EXPECT_EQ (thrownByIndex (path), "sealed with a key this build does not have");
    // Never read whole as if the pack were text.
    EXPECT_EQ (errorOfText (path), "sealed with a key this build does not have");
    EXPECT_FALSE (kitFileHasGrooves (path));

    addContentKey (key);
    EXPECT_TRUE (isKitContainer (path));
    EXPECT_EQ (readKitText (path, nullptr), "{\"format\":\"halvek-kit\"}");
}

TEST_F (SamplePackIndex, SealedHeaderWithoutItsKeyEndingInATrailerMagicIsAContainerThatCannotBeRead)
{
    const auto key = randomContentKey();
    auto bytes = kitAndGroove().toSamplePack (packId, 2, &key);
    bytes += encodeKitFileTrailer (0, 0);
    const auto path = write ("sealed-trailer.hsamples", bytes);
    EXPECT_TRUE (isKitContainer (path));
    EXPECT_EQ (readKitFileIndex (path), std::nullopt);
    EXPECT_EQ (errorOfText (path), "sealed with a key this build does not have");
}

TEST_F (SamplePackIndex, SealedHeaderAndSealedIndexOpenWithTheirKeys)
{
    const auto headerKey = randomContentKey();
    const auto indexKey = randomContentKey();
    const auto path = write ("sealed-both.hsamples", kitAndGroove().toSamplePack (packId, 3, &headerKey, &indexKey));

    addContentKey (headerKey);
    EXPECT_TRUE (isKitContainer (path));
    EXPECT_EQ (errorOfText (path), "sealed with a key this build does not have");
    addContentKey (indexKey);
    EXPECT_EQ (readKitText (path + "/grooves/a.mid", nullptr), "MThd");
}
// A sample pack that is its own kit container: the test pack writer puts the files in the data
// region, where a sealed pack enciphers them by file position with its samples.
testing::PackWriter packWithFiles (const ContentKey* key)
{
    testing::PackWriter writer (2);
    writer.packId (packId);
    testing::PackSample tone;
    tone.name = "kick/close";
    tone.channels = {testing::decayingSine (500, 110.0, 48000.0, 0.5f)};
    writer.add (tone).addFile ("kit", "{\"format\":\"halvek-kit\"}").addFile ("grooves/a.mid", "MThd");
    if (key != nullptr)
        writer.sealWith (*key);
    return writer;
}

std::string toText (const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST_F (SamplePackIndex, FilesInTheDataRegionOfAPackReadBackPlainOrSealed)
{
    const auto key = randomContentKey();
    addContentKey (key);
    for (const auto* sealWith : {static_cast<const ContentKey*> (nullptr), &key})
    {
        const auto path = write (sealWith ? "sealed.hsamples" : "plain.hsamples",
                                 toText (packWithFiles (sealWith).bytes()));
        EXPECT_TRUE (isKitContainer (path));
        EXPECT_EQ (readKitText (path, nullptr), "{\"format\":\"halvek-kit\"}");
        EXPECT_EQ (readKitText (path + "/grooves/a.mid", nullptr), "MThd");
        EXPECT_TRUE (kitFileHasGrooves (path));
    }
}

TEST_F (SamplePackIndex, SealedFilesAreStoredEncipheredNotPlain)
{
    const auto key = randomContentKey();
    const auto bytes = toText (packWithFiles (&key).bytes());
    EXPECT_EQ (bytes.find ("halvek-kit"), std::string::npos);
    EXPECT_EQ (bytes.find ("grooves/a.mid"), std::string::npos);
}

TEST_F (SamplePackIndex, PackWithoutFilesNamesNoFilesTable)
{
    testing::PackWriter writer (2);
    testing::PackSample tone;
    tone.name = "kick";
    tone.channels = {std::vector<float> (10, 0.25f)};
    writer.add (tone);
    const auto bytes = writer.bytes();
    EXPECT_EQ (std::string (bytes.begin() + 72, bytes.begin() + 88), std::string (16, '\0'));
    const auto path = write ("samples.hsamples", toText (bytes));
    EXPECT_FALSE (isKitContainer (path));
    EXPECT_EQ (readKitFileIndex (path), std::nullopt);
}

TEST_F (SamplePackIndex, EntryAcrossTheEdgeOfASealedDataRegionIsDamaged)
{
    const auto key = randomContentKey();
    addContentKey (key);
    auto writer = packWithFiles (&key);
    // The data region ends inside the last file, whose bytes straddle its edge.
    writer.editHeader = [] (testing::PackHeaderFields& h) { h.dataLength -= 3; };
    const auto path = write ("straddle.hsamples", toText (writer.bytes()));
    EXPECT_EQ (readKitText (path, nullptr), "{\"format\":\"halvek-kit\"}");
    EXPECT_EQ (errorOfText (path + "/grooves/a.mid"), "damaged kit file");
}
} // namespace
} // namespace halvek::sampler::test
