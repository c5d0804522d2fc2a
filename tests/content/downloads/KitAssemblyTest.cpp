// A kit cut into parts and assembled part by part into one kit file: in order, resumed after a
// stop at every part boundary, with a part that does not match its SHA-256, with a failing write,
// and as an update in place of an installed kit. The assembled file must decode to exactly the
// samples the kit was made from and hold its files.
#include "KitFixture.h"

#include "content/downloads/PartsTable.h"

#include "tests/support/ChildProcess.h"

#include <filesystem>

namespace halvek::drums::content::test
{
namespace
{
// Keeps the table's order and takes parts that no final commit has named as well, so it shows what
// the file stores and not what the kit consists of.
std::vector<std::string> idsOf (const PartsTable& table)
{
    std::vector<std::string> ids;
    for (const auto& entry : table)
        ids.push_back (entry.id);
    return ids;
}

// `count` must not be greater than the number of ids, since the end of the range is not checked.
std::vector<std::string> firstIds (const CutParts& parts, std::size_t count)
{
    return {parts.ids.begin(), parts.ids.begin() + (std::ptrdiff_t)count};
}

class KitAssembly : public KitFileTest
{
protected:
    // Compares the description with the fixture's fixed text, so a kit whose "kit" file was
    // changed has to be checked in another way, as LaterPartWinsASampleOrFileOfTheSameName does.
    void expectHoldsTheKit (const std::string& kitFile, const SourceKit& kit)
    {
        EXPECT_EQ (decodeKitFile (kitFile), kit.expected());
        EXPECT_EQ (fileText (kitFile, "kit"), kitDescription);
        EXPECT_EQ (fileText (kitFile, "grooves/rock.mid"), kit.files.at ("grooves/rock.mid"));
        // Parsed and written again on one line, so the stored white space does not matter, but the
        // order of the keys does.
        EXPECT_EQ (juce::JSON::toString (
                       juce::JSON::parse (juce::String (fileText (kitFile, "content.json"))), true),
                   R"({"label": "2.1", "version": 26, "notes": "kept"})");
    }
};

TEST_F (KitAssembly, KitAssembledInOrderDecodesToTheSamplesItWasCutFrom)
{
    // The source may be plain or sealed; the assembled file is created with the key both times and
    // has to come out sealed from either.
    for (const bool sealedSource : {false, true})
    {
        SCOPED_TRACE (sealedSource ? "sealed source" : "plain source");
        const auto kit = sourceKit();
        const auto source =
            writeKit (sealedSource ? "sealed.hkit" : "plain.hkit", kit, sealedSource ? &key : nullptr);
        const auto parts = cut (source, sealedSource ? "sealed-parts" : "plain-parts");
        // Fewer parts would leave too few intermediate states for the checks in the loop.
        ASSERT_GE (parts.ids.size(), 4u);

        const auto work = path (sealedSource ? "Sealed.hkit.part" : "Plain.hkit.part");
        auto file = PartsFile::create (work, "Fixture", key);
        for (std::size_t i = 0; i < parts.ids.size(); ++i)
        {
            file.addPart (parts.ids[i], parts.bytes.at (parts.ids[i]));
            // A commit with `false` records the parts held so far without making them the kit's
            // content, so it names no ids.
            file.commit (false, {});
            // Readable at every commit: another reader sees the parts so far and can continue.
            const auto table = readPartsTable (work);
            ASSERT_TRUE (table);
            EXPECT_EQ (idsOf (*table), firstIds (parts, i + 1));
            EXPECT_EQ (idsOf (PartsFile::open (work, key).table()), firstIds (parts, i + 1));
        }
        // The final commit names the kit's parts in their order, and this is what marks their
        // table entries as committed.
        file.commit (true, parts.ids);
        expectHoldsTheKit (work, kit);
        const auto table = readPartsTable (work);
        ASSERT_TRUE (table);
        for (const auto& entry : *table)
            EXPECT_TRUE (entry.committed) << entry.id;

        // The kit file is sealed: neither a sample name nor the kit description is in the clear.
        juce::MemoryBlock stored;
        ASSERT_TRUE (juce::File (work).loadFileAsData (stored));
        // Built with an explicit length, because the stored bytes may contain zeros that would
        // otherwise end the string and the search early.
        const std::string bytes (static_cast<const char*> (stored.getData()), stored.getSize());
        EXPECT_EQ (bytes.find ("halvek-kit"), std::string::npos);
        EXPECT_EQ (bytes.find ("kick/close"), std::string::npos);
    }
}

TEST_F (KitAssembly, DownloadStoppedAtAnyPartBoundaryResumesFromWhatTheFileHolds)
{
    const auto kit = sourceKit();
    const auto parts = cut (writeKit ("source.hkit", kit, nullptr), "parts");
    // Runs from 0, a file without any part, up to and including the full count, where the parts
    // are all there and only the final commit is missing.
    for (std::size_t stop = 0; stop <= parts.ids.size(); ++stop)
    {
        SCOPED_TRACE ("stopped after " + std::to_string (stop) + " parts");
        const auto work = path ("Fixture-" + std::to_string (stop) + ".hkit.part");
        // The returned PartsFile is dropped at once, so what follows can rely only on what reached
        // the disk.
        startedWith (work, parts, stop);
        // A new run finds the table and fetches only what it lacks.
        const auto table = readPartsTable (work);
        ASSERT_TRUE (table);
        EXPECT_EQ (idsOf (*table), firstIds (parts, stop));
        auto file = PartsFile::open (work, key);
        const auto endBefore = file.end();
        // Offers the held parts a second time. addPart has to recognise them by id and leave the
        // end of the file where it was, or a resumed download would grow the file with duplicates.
        for (const auto& id : firstIds (parts, stop))
            file.addPart (id, parts.bytes.at (id));
        EXPECT_EQ (file.end(), endBefore) << "a part already held is not appended again";
        assemble (file, parts, stop);
        expectHoldsTheKit (work, kit);
    }
}

TEST_F (KitAssembly, ReopenedFileWithNoTableYetContinuesAtItsDataOffset)
{
    const auto work = path ("Fixture.hkit.part");
    // The PartsFile lives only for this statement, so the file is closed before it is read again.
    const auto dataOffset = PartsFile::create (work, "Fixture", key).header().dataOffset;
    EXPECT_EQ (dataOffset, 128u + 7u);
    // A file without a table is still a valid start: the reader gives an empty table, not a
    // missing one, and open() goes on at the offset where the first part belongs.
    EXPECT_EQ (readPartsTable (work), PartsTable{});
    EXPECT_EQ (PartsFile::open (work, key).end(), dataOffset);
}

TEST_F (KitAssembly, PartThatDoesNotMatchItsShaIsRefusedAndTheFileKeepsWhatItHeld)
{
    const auto kit = sourceKit();
    const auto parts = cut (writeKit ("source.hkit", kit, nullptr), "parts");
    const auto work = path ("Fixture.hkit.part");
    auto file = startedWith (work, parts, 1);
    const auto endBefore = file.end();

    auto damaged = parts.bytes.at (parts.ids[1]);
    // Flips a single bit in the middle and keeps the length, so a size check could not notice it
    // and only the hash can.
    damaged[damaged.size() / 2] ^= 0x20;
    EXPECT_EQ (thrownBy ([&] { file.addPart (parts.ids[1], damaged); }),
               parts.ids[1] + ": the bytes do not match the part's SHA-256");
    // The refusal must come before anything changes: the end of the file, the table in memory and
    // the table on disk are each compared with the state after the first part.
    EXPECT_EQ (file.end(), endBefore);
    EXPECT_EQ (idsOf (file.table()), firstIds (parts, 1));
    EXPECT_EQ (idsOf (*readPartsTable (work)), firstIds (parts, 1));

    // The download goes on once the right bytes arrive.
    assemble (file, parts, 1);
    expectHoldsTheKit (work, kit);
}

TEST_F (KitAssembly, FailedWritesKeepWhatTheFileHeld)
{
    const auto kit = sourceKit();
    const auto parts = cut (writeKit ("source.hkit", kit, nullptr), "parts");
    const auto work = path ("Fixture.hkit.part");
    {
        // The inner scope closes the file before its size is taken as the base for the limits
        // below.
        auto file = startedWith (work, parts, 1);
    }
    const auto sizeBefore = (long)std::filesystem::file_size (work);

    // Room for some of the next part but not all of it, then for the part but not its table or
    // header, as on a full disk.
    for (const long room : {100L, (long)parts.bytes.at (parts.ids[1]).size() + 10L})
    {
        SCOPED_TRACE ("room for " + std::to_string (room) + " bytes");
        // The limit applies to the size of the whole file, hence sizeBefore + room. The function's
        // result comes back as the exit code: 0 for the expected write error, 2 for another
        // message and 1 when nothing failed.
        const auto exitCode = halvek::test::runWithFileSizeLimit (
            sizeBefore + room,
            [&]
            {
                auto file = PartsFile::open (work, key);
                try
                {
                    file.addPart (parts.ids[1], parts.bytes.at (parts.ids[1]));
                    file.commit (false, {});
                }
                catch (const std::runtime_error& e)
                {
                    return std::string (e.what()) == work + ": cannot write" ? 0 : 2;
                }
                return 1;
            });
        EXPECT_EQ (exitCode, 0);
        // Read outside the limited run: whichever write failed, the earlier table with its one
        // part must still be the one in force.
        EXPECT_EQ (idsOf (*readPartsTable (work)), firstIds (parts, 1));
    }

    // The same file, after two failed attempts, is now finished without a limit; what they left
    // behind must not disturb the result.
    auto file = PartsFile::open (work, key);
    assemble (file, parts, 1);
    expectHoldsTheKit (work, kit);
}

TEST_F (KitAssembly, CrashBeforeTheHeaderLeavesThePreviousTableInForce)
{
    const auto parts = cut (writeKit ("source.hkit", sourceKit(), nullptr), "parts");
    const auto work = path ("Fixture.hkit.part");
    std::uint64_t endAfterFirst = 0;
    {
        auto file = startedWith (work, parts, 1);
        endAfterFirst = file.end();
        // The next part and its table reach the disk; the header never does.
        file.addPart (parts.ids[1], parts.bytes.at (parts.ids[1]));
        // The 300 filler bytes stand in for a table that no header points to. sync() brings them
        // to disk, and leaving out commit() keeps the header as it was.
        file.writeAt (file.end(), std::string (300, 'x'));
        file.sync();
    }
    EXPECT_EQ (idsOf (*readPartsTable (work)), firstIds (parts, 1));
    auto file = PartsFile::open (work, key);
    // The end comes from the table in force and not from the file's size; otherwise the leftover
    // part and filler would count as content.
    EXPECT_EQ (file.end(), endAfterFirst);
    EXPECT_EQ (idsOf (file.table()), firstIds (parts, 1));
}

TEST_F (KitAssembly, UpdateInPlaceKeepsTheInstalledKitReadableUntilItsFinalCommit)
{
    const auto oldKit = sourceKit (0);
    const auto newKit = sourceKit (1);
    const auto oldParts = cut (writeKit ("old.hkit", oldKit, nullptr), "old-parts");
    const auto newParts = cut (writeKit ("new.hkit", newKit, nullptr), "new-parts");
    const auto kitFile = path ("Fixture.hkit");
    {
        auto file = PartsFile::create (kitFile, "Fixture", key);
        assemble (file, oldParts);
    }

    std::vector<std::string> fetched;
    // Part ids are hashes of the bytes, so an unchanged sample gives the same id in both kits.
    // Only parts with ids the old kit lacks would need a download.
    for (const auto& id : newParts.ids)
        if (oldParts.bytes.count (id) == 0)
            fetched.push_back (id);
    ASSERT_EQ (fetched.size(), 1u) << "only the changed sample's part is new";

    auto file = PartsFile::open (kitFile, key);
    // Goes through the new kit's whole list, held parts included. Until the final commit each step
    // may only add to the file, so the old kit has to decode after every one of them.
    for (const auto& id : newParts.ids)
    {
        file.addPart (id, newParts.bytes.count (id) ? newParts.bytes.at (id) : oldParts.bytes.at (id));
        file.commit (false, {});
        expectHoldsTheKit (kitFile, oldKit);
    }
    // This one call switches the content from the old kit to the new one; the parts it names are
    // the kit from here on.
    file.commit (true, newParts.ids);
    expectHoldsTheKit (kitFile, newKit);

    // The old snare's part is no longer the kit's; its bytes stay unreferenced.
    const auto table = readPartsTable (kitFile);
    ASSERT_TRUE (table);
    // The old snare's entry stays in the table but loses its committed mark, while parts shared by
    // both kits keep theirs.
    for (const auto& entry : *table)
        EXPECT_EQ (entry.committed, newParts.bytes.count (entry.id) == 1) << entry.id;
}

TEST_F (KitAssembly, DroppingAnInterruptedUpdateReturnsToTheLastFinalContent)
{
    const auto oldKit = sourceKit (0);
    const auto oldParts = cut (writeKit ("old.hkit", oldKit, nullptr), "old-parts");
    const auto newParts = cut (writeKit ("new.hkit", sourceKit (1), nullptr), "new-parts");
    const auto kitFile = path ("Fixture.hkit");
    auto file = PartsFile::create (kitFile, "Fixture", key);
    assemble (file, oldParts);
    // Stops short of the final commit: the new part is in the table, but the old kit is still the
    // content.
    for (const auto& id : newParts.ids)
        if (oldParts.bytes.count (id) == 0)
        {
            file.addPart (id, newParts.bytes.at (id));
            file.commit (false, {});
        }
    const auto sizeBefore = std::filesystem::file_size (kitFile);
    const auto partsOffsetBefore = file.header().partsOffset;

    file.dropUncommitted();
    // Dropping makes the file longer and moves the table further back: a new table is written
    // behind the existing data instead of over the one in force.
    EXPECT_GT (std::filesystem::file_size (kitFile), sizeBefore);
    EXPECT_GT (file.header().partsOffset, partsOffsetBefore);
    // The interrupted update's part is gone from the table, which again lists exactly the old
    // kit's parts in their order.
    EXPECT_EQ (idsOf (*readPartsTable (kitFile)), oldParts.ids);
    expectHoldsTheKit (kitFile, oldKit);
}

TEST_F (KitAssembly, LaterPartWinsASampleOrFileOfTheSameName)
{
    const auto oldParts = cut (writeKit ("old.hkit", sourceKit (0), nullptr), "old-parts");
    auto changed = sourceKit (1);
    changed.files["kit"] = R"({"format": "halvek-kit", "version": 1, "name": "Changed"})";
    const auto newParts = cut (writeKit ("new.hkit", changed, nullptr), "new-parts");
    // Every part of the old kit, then the new kit's parts that differ: their snare and kit
    // description come later.
    std::vector<std::string> ids = oldParts.ids;
    // The order matters here: the differing parts have to follow the old ones, because the later
    // part decides when two hold the same name.
    for (const auto& id : newParts.ids)
        if (oldParts.bytes.count (id) == 0)
            ids.push_back (id);

    const auto work = path ("Fixture.hkit.part");
    auto file = PartsFile::create (work, "Fixture", key);
    for (const auto& id : ids)
    {
        file.addPart (id, oldParts.bytes.count (id) ? oldParts.bytes.at (id) : newParts.bytes.at (id));
        file.commit (false, {});
    }
    // Names both the old and the new snare's part, so the final commit has to settle the clash by
    // the order of the ids.
    file.commit (true, ids);
    EXPECT_EQ (decodeKitFile (work), changed.expected());
    EXPECT_EQ (fileText (work, "kit"), changed.files["kit"]);
}

TEST_F (KitAssembly, FinalCommitNamesOnlyPartsTheFileStores)
{
    const auto parts = cut (writeKit ("source.hkit", sourceKit(), nullptr), "parts");
    const auto work = path ("Fixture.hkit.part");
    auto file = startedWith (work, parts, 1);
    const auto header = file.header();
    // Only the first part is stored, so the error names the second, the first one missing from the
    // list.
    EXPECT_EQ (thrownBy ([&] { file.commit (true, parts.ids); }),
               work + ": does not store part " + parts.ids[1]);
    // The refused commit must leave the header alone: the table stays where it was, and an index
    // length of 0 shows that no content has become final.
    EXPECT_EQ (file.header().partsOffset, header.partsOffset);
    EXPECT_EQ (file.header().indexLength, 0u);
}
} // namespace
} // namespace halvek::drums::content::test
