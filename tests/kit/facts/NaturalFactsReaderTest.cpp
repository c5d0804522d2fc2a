// Natural-facts files: whole files or nothing, limits, duplicate keys and where the file lies.
#include "kit/container/KitContainerWriter.h"
#include "kit/facts/NaturalFactsReader.h"
#include "kit/facts/NaturalFactsWriter.h"
#include "kit/seal/Seal.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
PieceFacts samplePiece (std::uint64_t fingerprint)
{
    PieceFacts piece;
    piece.fingerprint = fingerprint;
    piece.reference = 0.125;
    CellFacts cell;
    cell.duration = 1.5f;
    cell.thirdUsed = false; // the third profile is stored all the same
    cell.profiles[0] = { 0.9f, { 0, 3, 7, 12, 20, 30, 44, 60, 90, 140, 255 } };
    cell.profiles[1] = { 0.5f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } };
    cell.profiles[2] = { 0.25f, {} };
    piece.cells = { cell, cell };
    piece.cells[1].thirdUsed = true;
    return piece;
}

std::string u32 (std::uint32_t v)
{
    return { char (v), char (v >> 8), char (v >> 16), char (v >> 24) };
}

TEST (NaturalFacts, WrittenFactsReadBackWhole)
{
    const NaturalFactsMap facts { { "kick/-", samplePiece (1) }, { "snare/rim", samplePiece (2) } };
    const auto read = readNaturalFacts (encodeNaturalFacts (NaturalFactsRecords (facts.begin(), facts.end())));
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (*read, facts);
}

TEST (NaturalFacts, HeaderOnlyWithZeroPiecesIsAnEmptyMap)
{
    const auto read = readNaturalFacts (std::string ("HNAT") + u32 (1) + u32 (0));
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->empty());
}

TEST (NaturalFacts, FilesThatDoNotAddUpGiveNoFacts)
{
    const auto valid = encodeNaturalFacts (NaturalFactsRecords { { "kick/-", samplePiece (1) } });
    auto countWithTopBit = valid;
    countWithTopBit.replace (8, 4, u32 (0x80000000u));
    auto hugeCellCount = encodeNaturalFacts (NaturalFactsRecords { { "k/-", PieceFacts {} } });
    hugeCellCount.replace (hugeCellCount.size() - 4, 4, u32 (0xffffffffu));

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty", "" },
        { "magic only", "HNAT" },
        { "header without a piece count", std::string ("HNAT") + u32 (1) },
        { "other magic", std::string ("HNAX") + u32 (1) + u32 (0) },
        { "version 2", encodeNaturalFacts (NaturalFactsRecords {}, 2) },
        { "version 0", encodeNaturalFacts (NaturalFactsRecords {}, 0) },
        { "one byte more", valid + "x" },
        { "one byte less", valid.substr (0, valid.size() - 1) },
        { "piece count beyond the records", encodeNaturalFacts (NaturalFactsRecords {}).replace (8, 4, u32 (1)) },
        { "piece count with its top bit set", countWithTopBit },
        { "cell count beyond the cells", hugeCellCount },
        { "key length beyond the bytes", std::string ("HNAT") + u32 (1) + u32 (1) + u32 (60000) + "abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readNaturalFacts (c.bytes), nullptr) << c.what;
}

TEST (NaturalFacts, KeyLengthLimitIsSixtyFourKibibytes)
{
    const auto atLimit = encodeNaturalFacts (NaturalFactsRecords { { std::string (65536, 'k'), samplePiece (1) } });
    ASSERT_NE (readNaturalFacts (atLimit), nullptr);
    const auto over = encodeNaturalFacts (NaturalFactsRecords { { std::string (65537, 'k'), samplePiece (1) } });
    EXPECT_EQ (readNaturalFacts (over), nullptr);
}

TEST (NaturalFacts, ProfileLengthLimitIsSixteenMebibytes)
{
    auto piece = samplePiece (1);
    piece.cells.resize (1);
    piece.cells[0].profiles[1].levels.assign (16777216, 7);
    const auto atLimit = readNaturalFacts (encodeNaturalFacts (NaturalFactsRecords { { "k/-", piece } }));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (atLimit->at ("k/-").cells[0].profiles[1].levels.size(), 16777216u);

    piece.cells[0].profiles[1].levels.push_back (7);
    EXPECT_EQ (readNaturalFacts (encodeNaturalFacts (NaturalFactsRecords { { "k/-", piece } })), nullptr);
}

TEST (NaturalFacts, ParserStopsAtAProfileLengthOverTheLimitWithoutReadingFurther)
{
    // Only the length field is there: the limit fails the reader before the bytes are looked for.
    const auto bytes = u32 (1) + u32 (3) + "k/-" + std::string (16, '\0') + u32 (1) + std::string (5, '\0')
                       + std::string (4, '\0') + u32 (16777217);
    ByteReader reader (bytes);
    EXPECT_TRUE (parseNaturalFacts (reader).empty());
    EXPECT_FALSE (reader.isOk());
}

TEST (NaturalFacts, RepeatedKeyKeepsTheLastRecord)
{
    const auto read = readNaturalFacts (
        encodeNaturalFacts (NaturalFactsRecords { { "kick/-", samplePiece (1) }, { "snare/-", samplePiece (2) }, { "kick/-", samplePiece (3) } }));
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->size(), 2u);
    EXPECT_EQ (read->at ("kick/-").fingerprint, 3u);
}

class NaturalFactsFile : public test::IsolatedTest
{
protected:
    std::string pathOf (const std::string& name) const
    {
        return env.root().getChildFile (name).getFullPathName().toStdString();
    }
};

TEST_F (NaturalFactsFile, PathLiesBesideThePlainKitOrInsideItsContainer)
{
    KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    const auto hkit = pathOf ("Kit.hkit");
    ASSERT_TRUE (writeBytesToFile (hkit, writer.toKitFile()));

    struct Case
    {
        std::string kitPath, expected;
    };
    const Case cases[] = {
        { hkit, hkit + "/facts.hnat" },
        { "/kits/Rock/kit.json", "/kits/Rock/facts.hnat" },
        { "C:\\kits\\kit.json", "C:\\kits/facts.hnat" },
        { "kit.json", "./facts.hnat" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (naturalFactsPath (c.kitPath, "facts.hnat"), c.expected) << c.kitPath;
}

TEST_F (NaturalFactsFile, LoadsPlainPackedAndSealedFactsAndNothingOnFailure)
{
    const NaturalFactsMap facts { { "kick/-", samplePiece (9) } };
    const auto bytes = encodeNaturalFacts (NaturalFactsRecords (facts.begin(), facts.end()));
    const auto key = randomContentKey();

    const auto kitJson = pathOf ("kit.json");
    ASSERT_TRUE (writeBytesToFile (kitJson, "{}"));
    ASSERT_TRUE (writeBytesToFile (pathOf ("plain.hnat"), bytes));
    ASSERT_TRUE (writeBytesToFile (pathOf ("sealed.hnat"), seal (bytes, key)));
    ASSERT_TRUE (writeBytesToFile (pathOf ("broken.hnat"), bytes + "x"));

    KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    writer.addEntry ("facts/kit.hnat", bytes);
    const auto hkit = pathOf ("Kit.hkit");
    ASSERT_TRUE (writeBytesToFile (hkit, writer.toKitFile()));

    ASSERT_NE (loadNaturalFacts (kitJson, "plain.hnat"), nullptr);
    EXPECT_EQ (*loadNaturalFacts (kitJson, "plain.hnat"), facts);
    EXPECT_EQ (*loadNaturalFacts (hkit, "facts/kit.hnat"), facts);
    EXPECT_EQ (loadNaturalFacts (kitJson, "missing.hnat"), nullptr);
    EXPECT_EQ (loadNaturalFacts (kitJson, "broken.hnat"), nullptr);
    EXPECT_EQ (loadNaturalFacts (hkit, "facts/missing.hnat"), nullptr);
    EXPECT_EQ (loadNaturalFacts (kitJson, "sealed.hnat"), nullptr);
    addContentKey (key);
    EXPECT_EQ (*loadNaturalFacts (kitJson, "sealed.hnat"), facts);
}
} // namespace
} // namespace halvek::sampler
