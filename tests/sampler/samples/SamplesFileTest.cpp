// Opening sample packs: valid versions and seals, and the exact message of every damaged pack.
#include "sampler/samples/SamplesFile.h"

#include "sampler/samples/FileStamp.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include "kit/seal/ContentKeyRing.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Writes small sample packs into the test's own directory and checks what opening them gives: the
// values read back, or the whole error text. plainPack builds a sound pack in memory. A test may
// then seal it, or hang a hook on its header or entries, before writeTo puts it at path. openError
// turns a failed open into its message, so the damage tests can compare one string. Since both
// writing and opening go through path, a test that writes again replaces its earlier pack.
class SamplesFileTest : public halvek::test::IsolatedTest
{
protected:
    std::string path = pathIn (env, "kit.hsamples");

    // Returned by value, so each caller can seal or damage its own writer without touching
    // another's.
    PackWriter plainPack (std::uint32_t version = 1)
    {
        PackWriter writer (version);
        writer.packId (fixturePackId()).strings ("strings!");
        // The size matters to the damage cases: 10000 frames in blocks of 4096 make three blocks
        // (4096, 4096, 1808), so blockOffsets[2] and blockPeaks[1] exist to be edited.
        writer.add (packSample ("kick/close.wav", 2, 10000));
        return writer;
    }

    // Catches std::runtime_error only: another exception, such as std::bad_alloc from an oversized
    // allocation, leaves the helper and fails the test.
    std::string openError()
    {
        try
        {
            SamplesFile::open (path);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        // Real messages start with the path, so a pack that opens against expectation can't match
        // one, and the failed comparison shows what happened.
        return "(opened)";
    }
};

TEST_F (SamplesFileTest, OpensPlainPacksOfBothVersions)
{
    for (const std::uint32_t version : { 1u, 2u })
    {
        plainPack (version).writeTo (path);
        const auto pack = SamplesFile::open (path);
        EXPECT_EQ (pack->version(), version);
        EXPECT_FALSE (pack->isSealed());
        EXPECT_EQ (pack->stringRegion(), "strings!");
        EXPECT_EQ (pack->packId(), fixturePackId());
        ASSERT_EQ (pack->entries().size(), 1u);
        const auto& e = pack->entries().front();
        EXPECT_EQ (e.name, "kick/close.wav");
        EXPECT_EQ (e.channels, 2u);
        EXPECT_EQ (e.bits, 24u);
        EXPECT_EQ (e.frames, 10000);
        EXPECT_EQ (e.blockCount(), 3);
        // Blocks count from 0, so block 2 is the last and holds the remainder: 10000 - 2 * 4096 =
        // 1808.
        EXPECT_EQ (e.framesInBlock (2), 1808);
        // Descriptors 0 to 2 are by convention standard input, output and error, and -1 marks a
        // failed open.
        EXPECT_GT (pack->fileDescriptor(), 2);
    }
}

TEST_F (SamplesFileTest, OpensSealedPackWithTheKeyFromTheRingOrTheHint)
{
    const auto key = randomContentKey();
    auto writer = plainPack (2);
    writer.sealWith (key);
    writer.writeTo (path);

    // Must run before the key joins the ring below, or the pack would open.
    EXPECT_EQ (openError(), path + ": sealed with a key this build does not have");

    const auto hinted = SamplesFile::open (path, &key);
    EXPECT_TRUE (hinted->isSealed());
    EXPECT_EQ (hinted->stringRegion(), "strings!");

    // Another key goes in first, so the open has to pick the matching key out of several rather
    // than take whichever it finds.
    addContentKey (randomContentKey());
    addContentKey (key);
    const auto pack = SamplesFile::open (path);
    EXPECT_TRUE (pack->isSealed());
    EXPECT_EQ (pack->seal().key, key);
    ASSERT_EQ (pack->entries().size(), 1u);
    EXPECT_EQ (pack->entries().front().name, "kick/close.wav");
}

TEST_F (SamplesFileTest, LaterEntryOfTheSameNameWinsTheLookup)
{
    PackWriter writer;
    writer.add (packSample ("snare", 1, 100)).add (packSample ("snare", 2, 200));
    writer.writeTo (path);
    const auto pack = SamplesFile::open (path);
    // Both entries stay in the index; the duplicate name affects only the lookup by name, which
    // gives position 1, the second one added.
    ASSERT_EQ (pack->entries().size(), 2u);
    EXPECT_EQ (pack->find ("snare"), 1u);
    EXPECT_EQ (pack->entry ("snare")->frames, 200);
    EXPECT_EQ (pack->entry ("tom"), nullptr);
}

TEST_F (SamplesFileTest, EmptyIndexAndEmptyEntryOpen)
{
    PackWriter writer;
    // Zero frames make zero blocks, and so no block peaks: the entry is valid, not damaged.
    writer.add (packSample ("silence", 1, 0));
    writer.writeTo (path);
    const auto pack = SamplesFile::open (path);
    ASSERT_EQ (pack->entries().size(), 1u);
    EXPECT_EQ (pack->entries().front().blockCount(), 0);
    EXPECT_TRUE (pack->entries().front().blockPeaks.empty());

    // With no sample added the index has no entries, which is accepted as well.
    PackWriter none;
    none.writeTo (path);
    EXPECT_TRUE (SamplesFile::open (path)->entries().empty());
}

TEST_F (SamplesFileTest, RemembersSizeAndModificationTime)
{
    plainPack().writeTo (path);
    const auto pack = SamplesFile::open (path);
    // Taken after the open with no write in between, so both must see the same size and time. The
    // assertion below guards the dereferences.
    const auto stamp = fileStampOf (path);
    ASSERT_TRUE (stamp);
    EXPECT_EQ (pack->fileSize(), stamp->size);
    EXPECT_EQ (pack->modificationTime(), stamp->modified);
}

// One row of the table below: what labels a failure's trace, damage alters a fresh plainPack, and
// message is the expected text without the leading path.
struct DamagedPack
{
    const char* what;
    std::function<void (PackWriter&)> damage;
    std::string message;
};

// Sets the writer's entry hook to change the first entry alone, so the writer must hold at least
// one. The inner lambda keeps its own copy of edit, because it runs after this function has
// returned. A second call replaces the first edit.
void editEntry (PackWriter& w, std::function<void (PackEntryFields&)> edit)
{
    w.editEntries = [edit] (std::vector<PackEntryFields>& entries) { edit (entries.front()); };
}

TEST_F (SamplesFileTest, DamagedPacksFailWithTheirExactMessage)
{
    const std::string entryError = "damaged index entry kick/close.wav";
    // Two rows test sums that overflow 64 bits: string offset 2^64 - 3 plus 8 bytes wraps to 5,
    // and data length 2^64 - 1 puts the region's end one below its start, so a plain comparison
    // with the file size would miss both. Counts that would run past the index give the general
    // "damaged index"; entries that can be read but hold bad values are named. The frame count
    // 0x80000000 is -2147483648 as a signed 32-bit number.
    const std::vector<DamagedPack> cases {
        { "wrong magic", [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.magic = { 'H', 'S', 'M', 'Q' }; }; },
          "not a .hsamples file" },
        { "version 0", [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.version = 0; }; },
          "unsupported .hsamples version" },
        { "version 3", [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.version = 3; }; },
          "unsupported .hsamples version" },
        { "index one byte past the end",
          [] (PackWriter& w) {
              // Puts the index's end at dataOffset + dataLength + 1, one byte beyond the end of
              // the data region.
              w.editHeader = [] (PackHeaderFields& h) { h.indexLength = h.dataOffset + h.dataLength - h.indexOffset + 1; };
          },
          "truncated" },
        { "string region past the end",
          [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.stringOffset = ~0ull - 2; }; }, "truncated" },
        { "data region length overflowing",
          [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.dataLength = ~0ull; }; }, "truncated" },
        { "index of 3 bytes", [] (PackWriter& w) { w.editHeader = [] (PackHeaderFields& h) { h.indexLength = 3; }; },
          "damaged index" },
        { "count above the index length", [] (PackWriter& w) { w.entryCount = 100000; }, "damaged index" },
        { "count above the entries present", [] (PackWriter& w) { w.entryCount = 2; }, "damaged index" },
        { "block count above the index length",
          [] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.blockCount = 1u << 30; }); }, "damaged index" },
        { "24 bits with the float flag",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.floatFlag = 1; }); }, entryError },
        { "three channels", [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.channels = 3; }); },
          entryError },
        { "8 bits", [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.bits = 8; }); }, entryError },
        { "codec 2", [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.codec = 2; }); }, entryError },
        { "rate 999 Hz", [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.rate = 999; }); }, entryError },
        { "rate just above 768000 Hz",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.rate = std::nextafter (768000.0, 1e9); }); },
          entryError },
        { "rate not a number",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.rate = std::numeric_limits<double>::quiet_NaN(); }); },
          entryError },
        { "zero frames per block",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.framesPerBlock = 0; }); }, entryError },
        { "negative frame count",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.frames = 0x80000000u; }); }, entryError },
        { "block count not matching the frames",
          [&] (PackWriter& w) {
              // 20000 frames fill four blocks of 4096 and leave 3616 for a fifth, while the
              // entry's block count and offsets stay as written.
              editEntry (w, [] (PackEntryFields& e) {
                  e.frames = 20000; // five blocks' worth, three stored
              });
          },
          entryError },
        { "decreasing block offsets",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { std::swap (e.blockOffsets[1], e.blockOffsets[2]); }); },
          entryError },
        { "data length below the last block offset",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.dataLength = e.blockOffsets[2] - 1; }); },
          entryError },
        { "PCM block one byte short",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.dataLength -= 1; }); }, entryError },
        { "block peak not a number",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.blockPeaks[1] = std::nanf (""); }); },
          entryError },
        { "data range past the data region",
          [&] (PackWriter& w) { editEntry (w, [] (PackEntryFields& e) { e.dataOffset = 1; }); }, entryError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new writer for each case, so that one case's hooks don't carry over into the next.
        auto writer = plainPack();
        c.damage (writer);
        writer.writeTo (path);
        EXPECT_EQ (openError(), path + ": " + c.message);
    }
}

TEST_F (SamplesFileTest, HugeRegionsOfASparseFileFailBeforeTheyAreAllocated)
{
    // The header's claims fit the file, which is grown sparse to hundreds of gigabytes: only the caps
    // stand between the claim and an allocation of that size.
    struct Case
    {
        const char* what;
        std::function<void (PackHeaderFields&)> claim;
        const char* message;
    };
    // Being constexpr, it can be used in the lambda below without a capture, which keeps that
    // lambda free of state.
    constexpr std::uint64_t sparseSize = 600ull << 30;
    // Each claim has to end inside the grown file, or "truncated" would be the answer instead: the
    // first index ends exactly at sparseSize, and the 4 GB string region starts at 1 GiB and ends
    // just below 5 GiB. The rows one byte over a cap pin the limit itself.
    const Case cases[] = {
        { "index of 600 GB", [] (PackHeaderFields& h) { h.indexLength = sparseSize - h.indexOffset; }, "index too large" },
        { "index one byte over the cap",
          [] (PackHeaderFields& h) { h.indexLength = SamplesFile::maxIndexBytes + 1; }, "index too large" },
        { "string region of 4 GB",
          [] (PackHeaderFields& h) { h.stringOffset = 1ull << 30, h.stringLength = 0xffffffffu; }, "string region too large" },
        { "string region one byte over the cap",
          [] (PackHeaderFields& h) { h.stringLength = (std::uint32_t) SamplesFile::maxStringRegionBytes + 1; },
          "string region too large" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto writer = plainPack();
        writer.editHeader = c.claim;
        writer.writeTo (path);
        // Grown only after writing, since the writer makes a small file. The added range reads as
        // zeros and, where the file system supports sparse files, takes up no disk space.
        std::filesystem::resize_file (path, sparseSize);
        EXPECT_EQ (openError(), path + ": " + c.message);
    }
}

TEST_F (SamplesFileTest, ShortOrMissingFilesFailBeforeTheHeader)
{
    // One byte fewer than the 128 kept in the next case, so the length alone is enough for the
    // refusal.
    writeBytes (path, std::vector<std::uint8_t> (127, 'H'));
    EXPECT_EQ (openError(), path + ": not a .hsamples file");

    auto bytes = plainPack().bytes();
    // Cuts off everything after the first 128 bytes, so the regions the header describes are gone.
    // The expected message shows that the magic is judged before the regions, which would give
    // "truncated".
    bytes.resize (128);
    bytes[0] = 'X';
    writeBytes (path, bytes);
    EXPECT_EQ (openError(), path + ": not a .hsamples file");

    path = pathIn (env, "missing.hsamples");
    EXPECT_EQ (openError(), path + ": cannot open");

    // A directory exists and on POSIX systems can even be opened for reading, yet it must be
    // refused with the same message as a missing file.
    path = env.root().getFullPathName().toStdString();
    EXPECT_EQ (openError(), path + ": cannot open");
}

TEST_F (SamplesFileTest, FlacBlockLengthsMustFitTheirFrames)
{
    PackWriter writer;
    writer.add (packSample ("kick/close.wav", 1, 5000, PackCodec::flac, 16));
    writer.writeTo (path);
    // The unedited pack has to open, so the failure below can only come from the changed offsets.
    // Its 5000 frames make two blocks, 4096 and 904, hence two offsets in the edit.
    EXPECT_NO_THROW (SamplesFile::open (path));

    // One stored byte cannot be a FLAC frame of 4096 frames.
    editEntry (writer, [] (PackEntryFields& e) { e.blockOffsets = { 0, 1 }; });
    // The same writer writes again, now with the entry hook set, and replaces the sound pack.
    writer.writeTo (path);
    EXPECT_EQ (openError(), path + ": damaged index entry kick/close.wav");
}
} // namespace
} // namespace halvek::sampler
