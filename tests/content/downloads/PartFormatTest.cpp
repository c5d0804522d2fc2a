// The checks of a downloaded part and of a parts table against every way their bytes can be wrong,
// and which files are kit files assembled from parts.
#include "KitFixture.h"

#include "content/downloads/ByteAppend.h"
#include "content/downloads/KitFileSections.h"
#include "content/downloads/PartDigest.h"
#include "content/downloads/PartFormat.h"
#include "content/downloads/PartWriter.h"
#include "content/downloads/PartsTable.h"

#include "sampler/samples/LittleEndian.h"

#include <sys/mman.h>

namespace halvek::drums::content::test
{
namespace
{
using sampler::testing::packSample;

// Works because the pack has a single sample: the first index entry is then the one for the sample
// passed in.
sampler::SamplesFile::Entry entryOf (const sampler::testing::PackSample& sample)
{
    // The pack reader's entry for the sample, read back from a pack that holds only it.
    sampler::testing::PackWriter writer (2);
    writer.add (sample);
    const auto bytes = writer.bytes();
    // The index's position is a 64-bit little-endian number at byte 40 of the pack. The first
    // entry starts 4 bytes into the index, so the cursor skips those and starts at its own
    // position 0.
    const auto indexAt = sampler::le::u64 (bytes.data() + 40);
    sampler::SamplesFile::Cursor cursor{bytes.data() + indexAt + 4, bytes.size() - indexAt - 4, 0};
    return sampler::SamplesFile::readIndexEntry (cursor);
}

// Expects the parse to fail and hands back its text. If the parse succeeds, that is recorded as a
// failure here, and the caller's comparison of the text follows.
std::string partError (const std::string& bytes, const sampler::ContentKey& key)
{
    std::string error;
    EXPECT_FALSE (parsePart (bytes, key, error));
    return error;
}

// A part of the given data and plain index bytes, with a trailer that fits them.
std::string partOf (const std::string& data, const std::string& index)
{
    // The index follows the data directly, so the data's size doubles as the index's position.
    // With the magic, the two 8-byte fields make a 24-byte trailer.
    std::string part = data + index;
    appendLittleEndian (part, data.size(), 8);
    appendLittleEndian (part, index.size(), 8);
    return part + std::string (partMagic);
}

// Kind byte, 2-byte name length, name, 8-byte offset, 8-byte length: "kit" gives 1 + 2 + 3 + 8 + 8
// = 22 bytes. Nothing is checked, so a test can write ranges that do not fit.
std::string fileRecord (const std::string& name, std::uint64_t offset, std::uint64_t length)
{
    std::string record (1, char (partFileRecord));
    appendLittleEndian (record, name.size(), 2);
    record += name;
    appendLittleEndian (record, offset, 8);
    appendLittleEndian (record, length, 8);
    return record;
}

// The count is written as given and not compared with the records, which lets a case claim 1000
// records and supply none.
std::string indexOf (std::uint32_t count, const std::string& records)
{
    std::string index;
    appendLittleEndian (index, count, 4);
    return index + records;
}

class PartFormat : public KitFileTest
{
};

TEST_F (PartFormat, PartWriterOutputReadsBackSealedOrPlain)
{
    const auto sample = packSample ("snare/top", 1, 3000);
    const auto entry = entryOf (sample);
    // The null key writes a plain index and the other a sealed one. The cast gives both list
    // elements the same pointer type, without which the list's type could not be deduced.
    for (const auto* indexKey : {static_cast<const sampler::ContentKey*> (nullptr), &key})
    {
        PartWriter writer;
        writer.addFile ("kit", "{}");
        writer.addSample (entry, std::string (entry.dataLength, 'a'));
        // The size is asked for first because finish consumes the writer. It must be told whether
        // the index will be sealed to predict the finished length.
        const auto expectedSize = writer.size (indexKey != nullptr);
        const auto bytes = std::move (writer).finish (indexKey);
        EXPECT_EQ (bytes.size(), expectedSize);
        std::string error;
        // The key is passed for the plain index too, and must not keep it from being read.
        const auto contents = parsePart (bytes, key, error);
        ASSERT_TRUE (contents) << error;
        ASSERT_EQ (contents->files.size(), 1u);
        // "{}" takes bytes 0 and 1, so the file record is offset 0, length 2, and the sample added
        // after it has its data at offset 2.
        EXPECT_EQ (contents->files[0], (PartContents::FileRecord{"kit", 0, 2}));
        ASSERT_EQ (contents->samples.size(), 1u);
        EXPECT_EQ (contents->samples[0].name, "snare/top");
        EXPECT_EQ (contents->samples[0].dataOffset, 2u);
        EXPECT_EQ (contents->samples[0].blockOffsets, entry.blockOffsets);
        // The sample has its own data offset inside the part, so the records are compared over
        // their first 20 bytes and not as a whole.
        EXPECT_EQ (sampleEntryBytes (contents->samples[0]).substr (0, 20),
                   sampleEntryBytes (entry).substr (0, 20));
    }
}

TEST_F (PartFormat, BrokenPartsGiveTheirExactTexts)
{
    const std::string data (100, 'd');
    const auto kitRecord = fileRecord ("kit", 0, 100);
    // 100 bytes of data, an index of 4 + 22 = 26 bytes and a trailer of 24 make 150 bytes.
    const auto good = partOf (data, indexOf (1, kitRecord));
    // The good part with one trailer field replaced: the index position (at 0) or length (at 8).
    const auto withTrailerField = [&] (std::size_t field, std::uint64_t value)
    {
        std::string field8;
        appendLittleEndian (field8, value, 8);
        // In the 150-byte part the trailer starts at 126, so field 0 replaces bytes 126 to 133 and
        // field 8 replaces bytes 134 to 141. Working on a copy leaves the good part for the next
        // case.
        return std::string (good).replace (good.size() - 24 + field, 8, field8);
    };
    auto wrongMagic = good;
    wrongMagic.back() = 'X';

    PartWriter unknownKey;
    unknownKey.addFile ("kit", "{}");
    const auto otherKey = sampler::randomContentKey();
    const auto sealedElsewhere = std::move (unknownKey).finish (&otherKey);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Most rows break one rule of the 150-byte part. Its index has 26 bytes, so a stated length of
    // 4 leaves a gap. A file at 1 with length 100 ends at 101, one past the data; one at 101 is
    // outside even with length 0; and 50 + ~0ull wraps to 49, which a check of the plain sum would
    // let through. "../kit" has a range that fits, so its name alone is at fault.
    const Case cases[] = {
        {"shorter than a trailer", std::string (23, 'x'), "not a part"},
        {"another magic", wrongMagic, "not a part"},
        {"index starting past the trailer", withTrailerField (0, good.size()), "damaged part"},
        {"index shorter than the space before the trailer", withTrailerField (8, 4), "damaged part"},
        {"index longer than the part", withTrailerField (8, ~0ull), "damaged part"},
        {"index above its cap", withTrailerField (8, maxPartIndexBytes + 1), "damaged part"},
        {"index of 3 bytes", partOf (data, std::string (3, '\0')), "damaged index"},
        {"count above the index's bytes", partOf (data, indexOf (1000, "")), "damaged part"},
        {"record cut short", partOf (data, indexOf (1, kitRecord.substr (0, 10))), "damaged index"},
        {"file reaching into the index", partOf (data, indexOf (1, fileRecord ("kit", 1, 100))),
         "damaged part"},
        {"file starting past the data", partOf (data, indexOf (1, fileRecord ("kit", 101, 0))),
         "damaged part"},
        {"file length wrapping", partOf (data, indexOf (1, fileRecord ("kit", 50, ~0ull))), "damaged part"},
        {"file name leaving the kit", partOf (data, indexOf (1, fileRecord ("../kit", 0, 1))),
         "damaged part"},
        {"unknown record kind", partOf (data, indexOf (1, std::string (1, '\x07') + kitRecord.substr (1))),
         "damaged part"},
        {"sealed with another key", sealedElsewhere, "sealed with a key this build does not have"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (partError (c.bytes, key), c.error) << c.name;
}

TEST_F (PartFormat, SampleRecordsMustLieInsideThePartsData)
{
    const auto entry = entryOf (packSample ("kick", 2, 1000));
    // Builds a sample record from a copy of the entry, so the offset can change while all its
    // other fields stay valid.
    const auto recordAt = [&] (std::uint64_t dataOffset)
    {
        auto moved = entry;
        moved.dataOffset = dataOffset;
        return std::string (1, char (partSampleRecord)) + sampleEntryBytes (moved);
    };
    // Ten spare bytes make 10 the last offset at which the sample still fits; 11 runs one byte
    // past the data.
    const std::string data (entry.dataLength + 10, 's');
    std::string error;
    EXPECT_TRUE (parsePart (partOf (data, indexOf (1, recordAt (0))), key, error)) << error;
    EXPECT_EQ (partError (partOf (data, indexOf (1, recordAt (11))), key), "damaged part");

    auto damaged = entry;
    // A bad field inside the entry is reported with the sample's name, unlike a range that leaves
    // the data.
    damaged.channels = 3;
    const auto badRecord = std::string (1, char (partSampleRecord)) + sampleEntryBytes (damaged);
    EXPECT_EQ (partError (partOf (data, indexOf (1, badRecord)), key), "damaged index entry kick");
}

TEST_F (PartFormat, BrokenPartsTablesGiveTheirExactTexts)
{
    const PartsTable table{{"a", 500, 20, true}, {"bb", 520, 30, false}};
    const auto bytes = partsTableBytes (table);
    EXPECT_EQ (parsePartsTable (bytes), table);

    // ~0ull - 5 plus 10 wraps round to 4, so a check that adds offset and length without care
    // would accept this row.
    auto wrapping = partsTableBytes ({{"a", ~0ull - 5, 10, false}});
    auto anyCommitted = bytes;
    // Skips the 4-byte count, the 2-byte name length, the name "a" and two 8-byte numbers to reach
    // byte 23, the committed flag. Any non-zero value there, here 7, must read as true.
    anyCommitted[4 + 2 + 1 + 16] = 7;
    EXPECT_TRUE (parsePartsTable (anyCommitted)[0].committed);

    // parsePartsTable reports damage by throwing, where parsePart returns nothing and fills in an
    // error text.
    const auto errorOf = [] (const std::string& text) { return thrownBy ([&] { parsePartsTable (text); }); };
    EXPECT_EQ (errorOf (bytes.substr (0, 3)), "damaged index");
    // The explicit length of 4 keeps the zero bytes, which would otherwise end the string. The
    // result is a count of 255 with no rows behind it.
    EXPECT_EQ (errorOf (std::string ("\xff\0\0\0", 4)), "damaged parts table");
    EXPECT_EQ (errorOf (bytes.substr (0, bytes.size() - 1)), "damaged index");
    EXPECT_EQ (errorOf (wrapping), "damaged parts table");
}

TEST_F (PartFormat, OnlySealedPacksOfPartsHaveATable)
{
    using sampler::testing::PackWriter;
    PackWriter plain (2);
    plain.add (packSample ("kick", 1, 100));
    // The variants are copied from plain before anything is sealed, so plain itself stays unsealed
    // for its own check.
    auto sealed = plain;
    sealed.sealWith (key);
    PackWriter versionOne (1);
    versionOne.add (packSample ("kick", 1, 100)).sealWith (key);
    auto container = plain;
    container.addFile ("kit", "{}").sealWith (key);

    const auto write = [&] (const std::string& name, const PackWriter& writer)
    {
        const auto bytes = writer.bytes();
        EXPECT_TRUE (juce::File (path (name)).replaceWithData (bytes.data(), bytes.size()));
        return path (name);
    };
    EXPECT_EQ (readPartsTable (write ("plain.hsamples", plain)), std::nullopt);
    EXPECT_EQ (readPartsTable (write ("sealed.hsamples", sealed)), std::nullopt) << "a sealed sample pack";
    EXPECT_EQ (readPartsTable (write ("v1.hsamples", versionOne)), std::nullopt);
    // A missing file gives no table and does not throw, the same answer as for a pack of another
    // kind.
    EXPECT_EQ (readPartsTable (path ("missing.hkit")), std::nullopt);
    // A sealed kit container with a sample index, a files table and an empty parts table is one:
    // a download updates it in place.
    EXPECT_EQ (readPartsTable (write ("container.hkit", container)), PartsTable{});

    const auto other = sampler::randomContentKey();
    const auto work = path ("Other.hkit.part");
    PartsFile::create (work, "Other", other);
    // readPartsTable takes no key, so a file created with a key other than the fixture's must
    // still give its table.
    EXPECT_EQ (readPartsTable (work), PartsTable{});
    EXPECT_EQ (thrownBy ([&] { PartsFile::open (write ("sealed2.hsamples", sealed), key); }),
               path ("sealed2.hsamples") + ": not a kit file assembled from parts");
}

TEST_F (PartFormat, PartLargerThanTheCapIsRefusedBeforeItIsRead)
{
    // One byte over the cap, the smallest size that must be refused.
    const auto size = std::size_t (maxPartBytes + 1);
    // Untouched anonymous pages: the refusal must come before a byte is read.
    auto* pages = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE (pages, MAP_FAILED);
    auto file = PartsFile::create (path ("Big.hkit.part"), "Big", key);
    // "big" is not the digest of these bytes, so getting the size message also shows that the size
    // is checked before the digest.
    EXPECT_EQ (
        thrownBy ([&] { file.addPart ("big", std::string_view (static_cast<const char*> (pages), size)); }),
        "big: larger than a part may be");
    ::munmap (pages, size);
    // The end still sits where the data begins: the refused part added nothing to the file.
    EXPECT_EQ (file.end(), file.header().dataOffset);
}

TEST_F (PartFormat, PartAlreadyListedChangesNothing)
{
    PartWriter writer;
    writer.addFile ("kit", "{}");
    const auto bytes = std::move (writer).finish (&key);
    const auto id = sha256Hex (bytes);
    auto file = PartsFile::create (path ("Kit.hkit.part"), "Kit", key);
    file.addPart (id, bytes);
    const auto end = file.end();
    // The text does not match the id's digest. A listed id must return before its bytes are looked
    // at, or this call would be refused.
    file.addPart (id, "anything at all");
    EXPECT_EQ (file.end(), end);
    EXPECT_EQ (file.table().size(), 1u);
}

TEST_F (PartFormat, VerifiedPartThatIsNoPartIsRefusedWithItsText)
{
    // 23 bytes, one short of a trailer. The id is their true digest, so the refusal comes from the
    // part format and not from the digest check.
    const std::string bytes = "twenty-three bytes only";
    auto file = PartsFile::create (path ("Kit.hkit.part"), "Kit", key);
    EXPECT_EQ (thrownBy ([&] { file.addPart (sha256Hex (bytes), bytes); }),
               sha256Hex (bytes) + ": not a part");
}

TEST_F (PartFormat, Sha256OfKnownTexts)
{
    // The digest is written as lower-case hex, and ids are compared as text, so the letter case
    // matters.
    EXPECT_EQ (sha256Hex (""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (sha256Hex ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
} // namespace
} // namespace halvek::drums::content::test
