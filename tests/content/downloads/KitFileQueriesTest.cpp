// What a kit file and its side file hold of a catalogue entry, through a download's life: nothing,
// a partial download beside the kit, an installed kit, and an update of it in place; and the
// rename that installs a finished kit.
#include "KitFixture.h"

#include "content/downloads/InstallKitFile.h"
#include "content/downloads/KitFileQueries.h"
#include "content/downloads/PartsTable.h"

#include "core/files/FileFacts.h"

#include <filesystem>

namespace halvek::drums::content::test
{
namespace
{
// Follows one kit file through a download's stages and checks what the queries say about a
// catalogue entry at each: which file is worked on, how many of the entry's bytes it holds, and
// whether the entry is complete or partly downloaded. Entries are built from really cut parts, so
// ids and sizes match the bytes PartsFile writes. Answers gathers the five results, so that a
// stage is checked with one comparison. Other tests cover the cached parts table and
// moveIntoPlace, which replaces a kit by a rename.
class KitFileQueries : public KitFileTest
{
protected:
    CatalogEntry entryFor (const CutParts& parts) const
    {
        CatalogEntry entry;
        entry.name = "Fixture";
        entry.file = "Fixture.hkit";
        entry.edition = "full";
        entry.version = 26;
        for (const auto& id : parts.ids)
        {
            entry.parts.push_back ({juce::String (id), (juce::int64)parts.bytes.at (id).size()});
            entry.totalBytes += entry.parts.back().bytes;
        }
        return entry;
    }

    static juce::int64 bytesOf (const CatalogEntry& entry, std::size_t first, std::size_t count)
    {
        juce::int64 sum = 0;
        for (std::size_t i = first; i < first + count; ++i)
            sum += entry.parts[i].bytes;
        return sum;
    }

    struct Answers
    {
        juce::File work;
        // onDisk is how much of the entry the work file holds; baseline is the share the installed
        // kit had before an update began. The difference is what the download itself has brought.
        // baseline is 0 with no installed kit and once the entry is complete.
        juce::int64 onDisk, baseline;
        bool complete, partial;
    };

    static Answers answers (const CatalogEntry& entry, const juce::File& kitFile)
    {
        return {workFile (kitFile), bytesOnDisk (entry, kitFile), baselineBytes (entry, kitFile),
                isComplete (entry, kitFile), hasPartialDownload (entry, kitFile)};
    }

    static void expectAnswers (const Answers& got, const Answers& expected)
    {
        EXPECT_EQ (got.work, expected.work);
        EXPECT_EQ (got.onDisk, expected.onDisk);
        EXPECT_EQ (got.baseline, expected.baseline);
        EXPECT_EQ (got.complete, expected.complete);
        EXPECT_EQ (got.partial, expected.partial);
    }

    std::shared_ptr<FileFacts> facts = FileFacts::instance();
    juce::File kitFile = env.kitsFolder().getChildFile ("Fixture.hkit");
};

TEST_F (KitFileQueries, AnswersFollowADownloadFromNothingToAnUpdateInPlace)
{
    const auto oldParts = cut (writeKit ("old.hkit", sourceKit (0), nullptr), "old-parts");
    const auto newParts = cut (writeKit ("new.hkit", sourceKit (1), nullptr), "new-parts");
    const auto oldEntry = entryFor (oldParts);
    const auto newEntry = entryFor (newParts);
    const auto side = partFileFor (kitFile);
    ASSERT_EQ (side.getFileName(), "Fixture.hkit.part");
    ASSERT_TRUE (env.kitsFolder().createDirectory());

    SCOPED_TRACE ("nothing on disk");
    expectAnswers (answers (oldEntry, kitFile), {side, 0, 0, false, false});

    {
        SCOPED_TRACE ("two parts in the side file");
        auto file = PartsFile::create (side.getFullPathName().toStdString(), "Fixture", key);
        for (std::size_t i = 0; i < 2; ++i)
        {
            file.addPart (oldParts.ids[i], oldParts.bytes.at (oldParts.ids[i]));
            file.commit (false, {});
        }
        expectAnswers (answers (oldEntry, kitFile), {side, bytesOf (oldEntry, 0, 2), 0, false, true});

        SCOPED_TRACE ("installed");
        assemble (file, oldParts, 2);
    }
    // The block above has ended, so the PartsFile that wrote the side file is destroyed before the
    // rename.
    moveIntoPlace (side, kitFile);
    expectAnswers (answers (oldEntry, kitFile), {kitFile, oldEntry.totalBytes, 0, true, false});

    SCOPED_TRACE ("an update of one part, not yet started");
    std::size_t changed = 0;
    // Finds the first new part the old kit lacks; there must be one, or the index runs past the
    // end. kept is right only if that part is the sole difference, as between variants 0 and 1,
    // where just the snare changes. With parts of 10, 20 and 30 bytes and the second changed, kept
    // is 40.
    while (oldParts.bytes.count (newParts.ids[changed]) != 0)
        ++changed;
    const auto kept = newEntry.totalBytes - newEntry.parts[changed].bytes;
    expectAnswers (answers (newEntry, kitFile), {kitFile, kept, kept, false, false});

    SCOPED_TRACE ("the update's part appended");
    auto file = PartsFile::open (kitFile.getFullPathName().toStdString(), key);
    file.addPart (newParts.ids[changed], newParts.bytes.at (newParts.ids[changed]));
    file.commit (false, {});
    // All the bytes are there, but without a final commit the new entry is only partial and the
    // old one still complete, so the old kit stays in force until the update is finished.
    expectAnswers (answers (newEntry, kitFile), {kitFile, newEntry.totalBytes, kept, false, true});
    expectAnswers (answers (oldEntry, kitFile), {kitFile, oldEntry.totalBytes, 0, true, false});

    SCOPED_TRACE ("the update installed");
    // The final commit names the new ids alone, which leaves out the old snare's part, so the old
    // entry stops being complete.
    file.commit (true, newParts.ids);
    expectAnswers (answers (newEntry, kitFile), {kitFile, newEntry.totalBytes, 0, true, false});
    EXPECT_FALSE (isComplete (oldEntry, kitFile));
}

TEST_F (KitFileQueries, SideFileAloneMeansAPartialDownloadAndAPlainKitIsNoWorkFile)
{
    ASSERT_TRUE (env.kitsFolder().createDirectory());
    const auto entry = entryFor (cut (writeKit ("old.hkit", sourceKit(), nullptr), "parts"));
    // A kit installed as a plain container (no parts table): a download goes beside it.
    ASSERT_TRUE (kitFile.replaceWithText ("{\"format\": \"halvek-kit\"}"));
    EXPECT_EQ (workFile (kitFile), partFileFor (kitFile));
    EXPECT_FALSE (hasPartialDownload (entry, kitFile));
    // Presence alone makes the download partial: text that can't be read as parts still counts,
    // yet contributes no bytes.
    ASSERT_TRUE (partFileFor (kitFile).replaceWithText ("not even a pack"));
    facts->record (partFileFor (kitFile));
    EXPECT_TRUE (hasPartialDownload (entry, kitFile));
    EXPECT_EQ (bytesOnDisk (entry, kitFile), 0);
}

TEST_F (KitFileQueries, TableIsReadAgainOnlyWhenTheFilesSizeOrTimeChanges)
{
    const auto parts = cut (writeKit ("source.hkit", sourceKit(), nullptr), "parts");
    ASSERT_TRUE (env.kitsFolder().createDirectory());
    const auto path = kitFile.getFullPathName().toStdString();
    startedWith (path, parts, 1);
    const auto modified = std::filesystem::last_write_time (path);
    // The parts the cached table lists; -1 for no table.
    const auto listed = [&]
    {
        const auto table = partsTableOf (kitFile);
        return table ? int (table->size()) : -1;
    };
    ASSERT_EQ (listed(), 1);

    // Other bytes of the same size under the same time: the cached table still answers.
    const auto size = kitFile.getSize();
    ASSERT_TRUE (kitFile.replaceWithData (std::string (size_t (size), 'x').data(), size_t (size)));
    // Putting the old time back leaves size and time unchanged, the two facts the cache goes by.
    // readPartsTable reads the file itself and finds no table, which shows that the 1 came from
    // the cache.
    std::filesystem::last_write_time (path, modified);
    EXPECT_EQ (listed(), 1);
    EXPECT_EQ (readPartsTable (path), std::nullopt);

    ASSERT_TRUE (kitFile.appendText ("more"));
    EXPECT_EQ (listed(), -1);
}

TEST_F (KitFileQueries, InstallRenamesOverTheOldKitWhileReadersKeepTheirFile)
{
    const auto oldKit = sourceKit (0);
    const auto newKit = sourceKit (1);
    ASSERT_TRUE (env.kitsFolder().createDirectory());
    const auto kitPath = kitFile.getFullPathName().toStdString();
    ASSERT_TRUE (juce::File (writeKit ("old.hkit", oldKit, nullptr)).copyFileTo (kitFile));
    const auto work = partFileFor (kitFile);
    ASSERT_TRUE (juce::File (writeKit ("new.hkit", newKit, nullptr)).copyFileTo (work));

    // Opened before the rename, which only gives the name to the new file; an open file keeps the
    // old contents.
    const auto reader = sampler::SamplesFile::open (kitPath);
    moveIntoPlace (work, kitFile);
    EXPECT_FALSE (work.exists());
    EXPECT_EQ (decodeKitFile (kitPath), newKit.expected());
    // The open pack still reads the old kit's bytes, never a mixture.
    const auto* snare = reader->entry ("snare/top");
    ASSERT_NE (snare, nullptr);
    // 9000 frames is variant 0's snare; variant 1's has 9000 + 100 * 1 = 9100.
    EXPECT_EQ (snare->frames, 9000);

    // The work file was moved away, so a second call fails; the kit already in place must survive
    // it.
    EXPECT_EQ (thrownBy ([&] { moveIntoPlace (work, kitFile); }), kitPath + ": No such file or directory");
    EXPECT_EQ (decodeKitFile (kitPath), newKit.expected());
}
} // namespace
} // namespace halvek::drums::content::test
