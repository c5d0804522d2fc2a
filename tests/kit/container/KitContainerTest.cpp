// ".hkit" files: the trailer, index bounds, sealed indexes and entries, groove detection.
#include "ContainerFixture.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/files/RegularFile.h"
#include "kit/seal/Seal.h"

#include <gtest/gtest.h>

namespace halvek::sampler::test
{
namespace
{
// Writes small containers with KitContainerWriter, or by hand from an index and a trailer, and
// reads them back through the index, entry, text and range functions. The trailer at the end of
// the file leads to the index, and the index leads to the entries. The cases keep three outcomes
// apart: no container or no such entry, a damaged index, and a seal whose key is unknown. Keys
// added with addContentKey stay known to later reads, so the sealed cases draw a random key and
// check the refusal before adding it.
class KitContainer : public ContainerTest
{
protected:
    static KitContainerWriter twoEntries()
    {
        // The data is laid end to end in the order added: 23 bytes of "kit" at offset 0, then 4
        // bytes at offset 23.
        KitContainerWriter writer;
        writer.addEntry ("kit", "{\"format\":\"halvek-kit\"}");
        writer.addEntry ("grooves/Beat.MID", "MThd");
        return writer;
    }

    static std::string entryError (const std::string& path, const std::string& entry)
    {
        std::string error;
        // Expects the read to fail and hands back its reason, so that callers can compare the
        // message alone.
        EXPECT_FALSE (readKitFileEntry (path, entry, &error));
        return error;
    }
};

TEST_F (KitContainer, WrittenContainerIsReadBack)
{
    const auto path = write ("a.hkit", twoEntries().toKitFile());
    EXPECT_TRUE (isKitContainer (path));
    const auto index = readKitFileIndex (path);
    ASSERT_TRUE (index);
    ASSERT_EQ (index->size(), 2u);
    EXPECT_EQ ((*index)[0], (KitFileEntry { "kit", 0, 23 }));
    EXPECT_EQ ((*index)[1], (KitFileEntry { "grooves/Beat.MID", 23, 4 }));
    // The lookup ignores ASCII case, while the index keeps the name as it was added.
    EXPECT_EQ (readKitFileEntry (path, "grooves/beat.mid", nullptr), "MThd");
}

TEST_F (KitContainer, FilesThatAreNoContainerGiveNoIndex)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The first row with the right magic has 15 + 8 = 23 bytes, one short of the 24 that a trailer
    // takes. The magic alone does not make a container.
    const Case cases[] = {
        { "empty", "" },
        { "23 bytes", std::string (15, 'x') + "HKITFILE" },
        { "other magic", std::string (40, 'x') + "HKITFILX" },
        { "text", "{\"format\":\"halvek-kit\",\"version\":1}" },
    };
    for (const auto& c : cases)
    {
        const auto path = write (c.name, c.bytes);
        EXPECT_FALSE (isKitContainer (path)) << c.name;
        EXPECT_EQ (readKitFileIndex (path), std::nullopt) << c.name;
        // The lower-level reader also answers with no index here and does not throw, unlike for a
        // sealed index.
        const auto file = openRegularFile (path);
        EXPECT_EQ (readContainerIndex (file.get()), std::nullopt) << c.name;
        EXPECT_EQ (entryError (path, "kit"), "not in the kit file") << c.name;
    }
    EXPECT_FALSE (isKitContainer (pathOf ("missing.hkit")));
    EXPECT_FALSE (isKitContainer (env.root().getFullPathName().toStdString()));
}

TEST_F (KitContainer, TrailersThatDoNotAddUpAreDamaged)
{
    const std::string data = "0123456789";
    const auto index = encodeKitFileIndex ({ { "kit", 0, 10 } });
    const std::uint64_t indexAt = data.size();
    struct Case
    {
        const char* name;
        std::uint64_t offset, length;
    };
    // The wrapping rows guard the bounds check against overflow: 10 + (2^64 - 1) wraps to 9, which
    // would look as if it lay inside the file. The second row is a single byte too long and runs
    // into the trailer.
    const Case cases[] = {
        { "index offset beyond the trailer", indexAt + index.size() + 1, 0 },
        { "index overlaps the trailer", indexAt, index.size() + 1 },
        { "index length wraps", indexAt, ~std::uint64_t (0) },
        { "index offset wraps", ~std::uint64_t (0), index.size() },
        { "index too short for a count", indexAt, 3 },
    };
    for (const auto& c : cases)
    {
        const auto path = write (c.name, data + index + encodeKitFileTrailer (c.offset, c.length));
        // The trailer still has its magic, so the file counts as a container. The damage shows
        // once the index is read.
        EXPECT_TRUE (isKitContainer (path)) << c.name;
        EXPECT_EQ (readKitFileIndex (path), std::nullopt) << c.name;
        EXPECT_EQ (entryError (path, "kit"), "damaged kit file") << c.name;
        std::string error;
        EXPECT_FALSE (readKitText (path, &error)) << c.name;
        EXPECT_EQ (error, "damaged kit file") << c.name;
    }
}

TEST_F (KitContainer, IndexOfExactlySixtyFourMebibytesIsAcceptedAndOneByteMoreIsNot)
{
    // Sparse files: the index is a count of 0 followed by zero bytes, which are ignored.
    const std::uint64_t limit = 64ull * 1024 * 1024;
    const auto atLimit = writeSparse ("limit.hkit", limit + 24, encodeKitFileTrailer (0, limit));
    const auto index = readKitFileIndex (atLimit);
    ASSERT_TRUE (index);
    EXPECT_TRUE (index->empty());
    EXPECT_EQ (entryError (atLimit, "kit"), "not in the kit file");

    // The file really is one byte longer, so the index fits inside it and the size limit alone
    // refuses it.
    const auto over = writeSparse ("over.hkit", limit + 1 + 24, encodeKitFileTrailer (0, limit + 1));
    EXPECT_EQ (readKitFileIndex (over), std::nullopt);
    EXPECT_EQ (entryError (over, "kit"), "damaged kit file");
}

TEST_F (KitContainer, EmptyIndexIsValidAndFindsNothing)
{
    const auto path = write ("empty.hkit", KitContainerWriter().toKitFile());
    const auto index = readKitFileIndex (path);
    ASSERT_TRUE (index);
    EXPECT_TRUE (index->empty());
    EXPECT_EQ (entryError (path, "kit"), "not in the kit file");
    EXPECT_EQ (entryError (path, "grooves/a.mid"), "not in the kit file");
}

TEST_F (KitContainer, SealedIndexNeedsItsKey)
{
    // A random key is not yet known to the process, which the refusals below depend on.
    const auto key = randomContentKey();
    const auto path = write ("sealed-index.hkit", twoEntries().toKitFile (&key));

    EXPECT_TRUE (isKitContainer (path));
    // This reader turns the seal error into an empty result, whereas readContainerIndex throws it.
    // A caller that needs the reason must use the latter or ask for an entry.
    EXPECT_EQ (readKitFileIndex (path), std::nullopt);
    const auto file = openRegularFile (path);
    try
    {
        readContainerIndex (file.get());
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "sealed with a key this build does not have");
    }
    EXPECT_EQ (entryError (path, "kit"), "sealed with a key this build does not have");

    addContentKey (key);
    // The same file is read again without being rewritten, so the earlier refusal was not
    // remembered.
    ASSERT_TRUE (readKitFileIndex (path));
    EXPECT_EQ (readKitFileEntry (path, "kit", nullptr), "{\"format\":\"halvek-kit\"}");
}

TEST_F (KitContainer, SealedEntryNeedsItsKeyWhileOthersStayReadable)
{
    const auto key = randomContentKey();
    KitContainerWriter writer;
    // The content is sealed before it is added and the index stays plain, so "readme" can still be
    // found and read.
    writer.addEntry ("kit", seal ("{\"sealed\":true}", key));
    writer.addEntry ("readme", "plain");
    const auto path = write ("sealed-entry.hkit", writer.toKitFile());

    EXPECT_EQ (entryError (path, "kit"), "sealed with a key this build does not have");
    EXPECT_EQ (readKitFileEntry (path, "readme", nullptr), "plain");
    addContentKey (key);
    EXPECT_EQ (readKitFileEntry (path, "kit", nullptr), "{\"sealed\":true}");
}

TEST_F (KitContainer, ReadRangeStaysInsideTheFile)
{
    const auto path = write ("range", "0123456789");
    const auto file = openRegularFile (path);
    EXPECT_EQ (readRange (file.get(), 2, 3), "234");
    // An empty range right at the end is valid, but one that starts a byte later is not, even with
    // length 0.
    EXPECT_EQ (readRange (file.get(), 10, 0), "");
    EXPECT_EQ (readRange (file.get(), 8, 3), std::nullopt);
    EXPECT_EQ (readRange (file.get(), 11, 0), std::nullopt);
    // 1 + (2^64 - 1) wraps to 0, so adding offset and length before comparing would let this range
    // through.
    EXPECT_EQ (readRange (file.get(), 1, ~std::uint64_t (0)), std::nullopt);
    EXPECT_EQ (readRange (file.get(), ~std::uint64_t (0), 1), std::nullopt);
}

TEST_F (KitContainer, GroovesAreFoundOnlyUnderTheGroovesFolderAsMidiFiles)
{
    struct Case
    {
        const char* entry;
        bool hasGrooves;
    };
    // The folder must be spelled "grooves/" in lower case at the start of the name, while the
    // extension matches in any case. Subfolders count.
    const Case cases[] = {
        { "grooves/a.mid", true },   { "grooves/sub/B.MiD", true }, { "grooves/a.midi", false },
        { "Grooves/a.mid", false },  { "grooves.mid", false },      { "other/grooves/a.mid", false },
        { "groovesx/a.mid", false },
    };
    for (const auto& c : cases)
    {
        KitContainerWriter writer;
        writer.addEntry ("kit", "{}");
        writer.addEntry (c.entry, "MThd");
        EXPECT_EQ (kitFileHasGrooves (write ("g.hkit", writer.toKitFile())), c.hasGrooves) << c.entry;
    }
    // A plain file and a missing one give false, so callers need not check for a container first.
    EXPECT_FALSE (kitFileHasGrooves (write ("plain.mid", "MThd")));
    EXPECT_FALSE (kitFileHasGrooves (pathOf ("missing")));
}
} // namespace
} // namespace halvek::sampler::test
