// Content keys of grooves and the groove browser's favourites and recently used grooves: keys
// against a hash computed here from the notes, the lists read from the per-user files in their
// order, kept across a rescan, and without grooves whose files are gone.
#include "core/threads/TickDepth.h"
#include "grooves/library/GrooveContentKey.h"
#include "grooves/surface/KitSurface.h"
#include "grooves/testing/MidiBytes.h"
#include "tests/grooves/library/GrooveFolders.h"

#include <gtest/gtest.h>

#include <array>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::TrackBytes;

struct Note
{
    std::uint32_t tick; // absolute, in the file's ticks
    int note, velocity, channel = 9;
};

// One track per list of notes, at `division` ticks per quarter, each with a tempo first.
std::string grooveBytes (int division, const std::vector<std::vector<Note>>& tracks)
{
    MidiFileBytes file;
    file.division = division;
    for (const auto& notes : tracks)
    {
        TrackBytes track;
        track.tempo (0, 500000);
        std::uint32_t at = 0;
        for (const auto& n : notes)
        {
            track.noteOn (n.tick - at, n.note, n.velocity, n.channel).noteOff (0, n.note, n.channel);
            at = n.tick;
        }
        track.endOfTrack (0);
        file.tracks.push_back (track);
    }
    return file.bytes();
}

// The key as the notes define it: records (tick at 960 per quarter, note, velocity) in sorted
// order folded into the 64-bit hash.
std::uint64_t expectedKey (std::vector<std::array<std::int64_t, 3>> records)
{
    std::sort (records.begin(), records.end());
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const auto& r : records)
        for (const auto word : r)
        {
            h ^= (std::uint64_t)word;
            h *= 0x100000001b3ull;
        }
    return h;
}

TEST (GrooveContentKey, KeysFollowTheNotesAlone)
{
    const auto beat = grooveBytes (480, {{{0, 36, 100}, {480, 38, 90}, {480, 42, 70}}});
    EXPECT_EQ (midiContentKey (beat), expectedKey ({{0, 36, 100}, {960, 38, 90}, {960, 42, 70}}));

    struct Same
    {
        const char* what;
        std::string bytes;
    };
    const Same same[] = {
        {"96 ticks per quarter", grooveBytes (96, {{{0, 36, 100}, {96, 38, 90}, {96, 42, 70}}})},
        {"960 ticks per quarter", grooveBytes (960, {{{0, 36, 100}, {960, 42, 70}, {960, 38, 90}}})},
        {"split over two tracks", grooveBytes (480, {{{0, 36, 100}}, {{480, 38, 90}, {480, 42, 70}}})},
        {"on channel 1", grooveBytes (480, {{{0, 36, 100, 0}, {480, 38, 90, 0}, {480, 42, 70, 0}}})},
    };
    for (const auto& c : same)
        EXPECT_EQ (midiContentKey (c.bytes), midiContentKey (beat)) << c.what;

    const Same other[] = {
        {"another velocity", grooveBytes (480, {{{0, 36, 101}, {480, 38, 90}, {480, 42, 70}}})},
        {"a note one tick later at 960", grooveBytes (960, {{{0, 36, 100}, {961, 38, 90}, {960, 42, 70}}})},
        {"a note twice", grooveBytes (480, {{{0, 36, 100}, {0, 36, 100}, {480, 38, 90}, {480, 42, 70}}})},
    };
    for (const auto& c : other)
        EXPECT_NE (midiContentKey (c.bytes), midiContentKey (beat)) << c.what;

    // Tick 1 at 384 per quarter is 2.5 at 960: halves round away from zero.
    EXPECT_EQ (midiContentKey (grooveBytes (384, {{{1, 36, 100}}})), expectedKey ({{3, 36, 100}}));

    MidiFileBytes controllersOnly;
    controllersOnly.tracks.push_back (TrackBytes().tempo (0, 400000).event (10, 0xB9, 4, 64).endOfTrack (0));
    MidiFileBytes smpte = controllersOnly;
    smpte.division = 0xE728;
    smpte.tracks[0].noteOn (0, 36, 100);
    const std::pair<const char*, std::string> none[] = {
        {"no bytes", ""},
        {"not MIDI", "MThx and more bytes"},
        {"tempo and controllers only", controllersOnly.bytes()},
        {"SMPTE time", smpte.bytes()},
        {"note-ons of velocity 0 only", grooveBytes (480, {{{0, 36, 0}}})},
    };
    for (const auto& [what, bytes] : none)
        EXPECT_EQ (midiContentKey (bytes), 0u) << what;
}

TEST (UserGrooveFiles, LinesAreKeyTabValueWithBlankKeysSkippedAndUntabbedLinesAllKey)
{
    EXPECT_EQ (parseFavouriteGrooves ("1f\tBeat\r\n  \tno key\r\nno tab\r\n 2A \tFill\r\n1F\tBeat again\r\n"),
               (std::map<std::uint64_t, std::string>{{0x1f, "Beat again"}, {0x2a, "Fill"}, {0xab, ""}}));
    EXPECT_EQ (
        parseRecentGrooves ("ffffffffffffffff\tRock/a.mid\r\n\tx.mid\r\n3\tUser Grooves/b\tc.mid\r\n"),
        (std::vector<RecentGroove>{{0xffffffffffffffffull, "Rock/a.mid"}, {3, "User Grooves/b\tc.mid"}}));
}

class GrooveLists : public testing::GrooveFolders
{
protected:
    void SetUp() override
    {
        GrooveFolders::SetUp();
        cache = env.root().getChildFile ("Cache");
        cache.createDirectory();
        surface.setCacheFolder (cache.getChildFile ("favourites.txt"));

        write (kitFolder.getChildFile ("grooves/Rock/a.mid"), beatA);
        write (kitFolder.getChildFile ("grooves/Rock/b.mid"), beatB);
        write (kitFolder.getChildFile ("grooves/c.mid"), beatC);
        write (surface.userGroovesFolder.getChildFile ("Copy of a.mid"), beatA);
        write (surface.userGroovesFolder.getChildFile ("Slow/d.mid"), beatD);
    }

    static void write (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    static juce::String hex (const std::string& bytes)
    {
        return juce::String::toHexString ((juce::int64)midiContentKey (bytes));
    }

    // Writes a list file with a modification time of its own, so that the change is seen.
    void writeList (const char* name, const juce::String& text)
    {
        const auto file = cache.getChildFile (name);
        file.replaceWithText (text);
        file.setLastModificationTime (juce::Time (stamp += 10000));
    }

    // A file added or removed in a user folder, as the next listing sees it.
    void touch (const juce::File& folder) { folder.setLastModificationTime (juce::Time (stamp += 10000)); }

    const std::string beatA = grooveBytes (480, {{{0, 36, 100}, {480, 38, 100}}});
    const std::string beatB = grooveBytes (480, {{{0, 36, 90}}});
    const std::string beatC = grooveBytes (96, {{{0, 42, 80}}});
    const std::string beatD = grooveBytes (480, {{{0, 49, 127}}});
    juce::File cache;
    juce::int64 stamp = juce::Time (2026, 0, 1, 0, 0).toMilliseconds();
};

TEST_F (GrooveLists, FavouritesAndRecentNameListedGroovesInTheirOrderAcrossRescans)
{
    using Ids = std::vector<std::string>;
    using IdSet = std::set<std::string>;
    writeList ("favourites.txt", hex (beatA) + "\tBeat A\r\n" + hex (beatD) + "\td\r\n" + "\tblank\r\n" +
                                     hex (grooveBytes (480, {{{0, 60, 1}}})) + "\tnot listed\r\n");
    writeList ("recent.txt", hex (beatD) + "\tUser Grooves/Slow/d.mid\r\n" + hex (beatB) +
                                 "\tRock/gone.mid\r\n" + hex (beatC) + "\tc.mid\r\n" + hex (beatA) +
                                 "\tRock/a.mid\r\n" + hex (beatC) + "\tc.mid\r\n");

    // Favourites by id (a copy of a favourite is one too); recent newest first, a groove no
    // longer listed left out, an id once.
    EXPECT_EQ (surface.favouriteGrooves(),
               (IdSet{"Rock/a.mid", "User Grooves/Copy of a.mid", "User Grooves/Slow/d.mid"}));
    EXPECT_EQ (surface.recentGrooves(), (Ids{"User Grooves/Slow/d.mid", "c.mid", "Rock/a.mid"}));
    EXPECT_TRUE (surface.isFavouriteGroove ("User Grooves/Copy of a.mid"));
    EXPECT_FALSE (surface.isFavouriteGroove ("Rock/b.mid"));
    EXPECT_EQ (surface.recentGrooveIndex ("User Grooves/Slow/d.mid"), 0);
    EXPECT_EQ (surface.recentGrooveIndex ("Rock/b.mid"), 1) << "the groove's content is what was used";
    EXPECT_EQ (surface.recentGrooveIndex ("User Grooves/Copy of a.mid"), 3);
    EXPECT_EQ (surface.recentGrooveIndex ("Rock/missing.mid"), std::nullopt);
    const int revision = surface.favouritesRevision;

    // A new file makes a new listing: the lists stand, nothing reports a change.
    write (surface.userGroovesFolder.getChildFile ("new.mid"), grooveBytes (480, {{{0, 40, 40}}}));
    touch (surface.userGroovesFolder);
    const auto before = surface.kitGrooves().size();
    EXPECT_EQ (surface.favouriteGrooves().size(), 3u);
    EXPECT_EQ (surface.kitGrooves().size(), before);
    EXPECT_EQ (surface.recentGrooves().size(), 3u);
    EXPECT_EQ (surface.favouritesRevision, revision);
    ASSERT_TRUE (std::any_of (surface.kitGrooves().begin(), surface.kitGrooves().end(),
                              [] (const GrooveEntry& e) { return e.id == "User Grooves/new.mid"; }));

    // Inside a tick no groove is read for its key: a new copy of a favourite joins the list once
    // the list is asked for outside one.
    write (surface.userGroovesFolder.getChildFile ("Second copy of a.mid"), beatA);
    touch (surface.userGroovesFolder);
    (void)surface.kitGrooves();
    {
        const ScopedTickDepth tick;
        EXPECT_EQ (surface.favouriteGrooves().size(), 3u);
    }
    EXPECT_EQ (surface.favouriteGrooves().size(), 4u);
    ASSERT_TRUE (surface.userGroovesFolder.getChildFile ("Second copy of a.mid").deleteFile());

    // Removed files drop out at the next listing.
    ASSERT_TRUE (surface.userGroovesFolder.getChildFile ("Slow/d.mid").deleteFile());
    ASSERT_TRUE (surface.userGroovesFolder.getChildFile ("Copy of a.mid").deleteFile());
    touch (surface.userGroovesFolder.getChildFile ("Slow"));
    touch (surface.userGroovesFolder);
    EXPECT_EQ (surface.favouriteGrooves(), (IdSet{"Rock/a.mid"}));
    EXPECT_EQ (surface.recentGrooves(), (Ids{"c.mid", "Rock/a.mid"}));
    EXPECT_GT (surface.favouritesRevision, revision);

    // A rewritten file is read again.
    writeList ("favourites.txt", hex (beatB) + "\tB\r\n");
    writeList ("recent.txt", hex (beatB) + "\tRock/b.mid\r\n");
    EXPECT_EQ (surface.favouriteGrooves(), (IdSet{"Rock/b.mid"}));
    EXPECT_EQ (surface.recentGrooves(), (Ids{"Rock/b.mid"}));

    // A list file that is no regular file is never read: a device in its place lists nothing.
    ASSERT_TRUE (cache.getChildFile ("recent.txt").deleteFile());
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (cache.getChildFile ("recent.txt"), true));
    EXPECT_TRUE (surface.recentGrooves().empty());

    // Without the per-user files there is nothing to list.
    surface.setCacheFolder (juce::File());
    EXPECT_FALSE (surface.favouritesEnabled());
    EXPECT_TRUE (surface.favouriteGrooves().empty());
    EXPECT_TRUE (surface.recentGrooves().empty());
    EXPECT_FALSE (surface.isFavouriteGroove ("Rock/b.mid"));
    EXPECT_EQ (surface.recentGrooveIndex ("Rock/b.mid"), std::nullopt);
}

TEST_F (GrooveLists, ContentKeysReadGroovesByIdAndKeepThemUntilTheNextListing)
{
    EXPECT_EQ (surface.grooveContentKey ("Rock/a.mid"), midiContentKey (beatA));
    EXPECT_EQ (surface.grooveContentKey ("User Grooves/Copy of a.mid"), midiContentKey (beatA));
    EXPECT_EQ (surface.grooveContentKey ("Linked Grooves/nothing.mid"), 0u);
    EXPECT_EQ (surface.grooveContentKey ("../Kit/kit.json"), 0u);

    // A file over the groove size is never read.
    write (surface.userGroovesFolder.getChildFile ("big.mid"), beatB + std::string (1024 * 1024, '\0'));
    EXPECT_EQ (surface.grooveBytes ("User Grooves/big.mid"), "");

    // A changed file keeps its key until the library is listed again.
    (void)surface.kitGrooves();
    EXPECT_EQ (surface.grooveContentKey ("User Grooves/Copy of a.mid"), midiContentKey (beatA));
    write (surface.userGroovesFolder.getChildFile ("Copy of a.mid"), beatB);
    EXPECT_EQ (surface.grooveContentKey ("User Grooves/Copy of a.mid"), midiContentKey (beatA));
    touch (surface.userGroovesFolder);
    (void)surface.kitGrooves();
    EXPECT_EQ (surface.grooveContentKey ("User Grooves/Copy of a.mid"), midiContentKey (beatB));
}
} // namespace
} // namespace halvek::drums
