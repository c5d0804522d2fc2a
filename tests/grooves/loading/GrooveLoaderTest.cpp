// Loading the chosen groove against session-like fields: translation from the groove's source
// map to the map in use, the copy kept in the session and played when the file changed or went,
// the log lines and notice of failures, tempo from the name, and retiring replaced grooves.
#include "grooves/loading/GrooveLoader.h"
#include "grooves/testing/MidiBytes.h"
#include "tests/grooves/maps/MapKitFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::TrackBytes;
using Events = std::vector<GroovePattern::Event>;

// A bar of 4/4 at 480 ticks: kick (GM 35 and 36) on 1 and 3, snare (GM 38) on 2 and 4.
std::string gmBeat (int bigSysexBytes = 0)
{
    // Times are deltas from the previous event: four steps of 480 put the notes at 0, 480, 960 and
    // 1440 and the end at 1920.
    TrackBytes track;
    // The filler sits at delta 0, so it makes the file larger without moving a note. Its bytes are
    // 0x01 because data inside a sysex must stay below 0x80.
    if (bigSysexBytes > 0)
        track.sysex (0, std::string ((std::size_t)bigSysexBytes, '\x01'));
    track.noteOn (0, 35, 100)
        .noteOn (480, 38, 90)
        .noteOn (480, 36, 110)
        .noteOn (480, 38, 80)
        .endOfTrack (480);
    return MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
}

// Plays the part of the session: plain strings stand behind the loader's hooks, so a test sets the
// groove fields, calls load() and then looks at the published groove, the fields, the log lines
// and the notices.
class GrooveLoading : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        const auto kit = env.root().getChildFile ("Kit");
        grooves = kit.getChildFile ("grooves");
        grooves.createDirectory();
        kit.getChildFile ("kit.json").replaceWithText ("{}");
        // Translation goes from GM note to trigger to the chosen map's note: 35 and 36 are both
        // kick and become 24, the first of {24, 25}, and 38 is snare and becomes 26. The tom has
        // no note in "Kiru Vazez".
        auto record = drums::test::mapKit (
            {"kick", "snare", "tom"}, {{"Kiru Vazez", {{"kick", {24, 25}}, {"snare", {26}}}},
                                       {"GM", {{"kick", {35, 36}}, {"snare", {38, 40}}, {"tom", {45}}}}});
        loaded =
            drums::test::sharedKit (record, kit.getChildFile ("kit.json").getFullPathName().toStdString());
        surface.drumMaps.kitHost = [this] { return loaded; };
        surface.drumMaps.mapName = [] { return std::string ("Kiru Vazez"); };
        surface.userGroovesFolder = env.root().getChildFile ("User");
        surface.userGroovesFolder.createDirectory();

        // The hooks read the fixture's fields at each call, so changing a field takes effect at
        // the next load().
        loader.settings.groove = [this] { return groove; };
        loader.settings.grooveData = [this] { return grooveData; };
        loader.settings.grooveMap = [this] { return grooveMap; };
        // Counts calls as well as keeping the value, so a test can tell a copy that was left alone
        // from one rewritten with the same text.
        loader.settings.setGrooveData = [this] (const std::string& v)
        {
            grooveData = v;
            ++copies;
        };
        loader.settings.setGrooveMap = [this] (const std::string& v) { grooveMap = v; };
        loader.log = [this] (const std::string& line) { logLines.push_back (line); };
        loader.report = [this] (const Notice& notice) { notices.push_back (notice); };
    }

    // Null when nothing is published, as after a failed load; tests assert on it before they read
    // through it.
    const Groove* published() const { return playback.publishedGroove.load(); }

    juce::File grooves;
    std::shared_ptr<const MapKit> loaded;
    KitSurface surface;
    GroovePlayback playback;
    // Declared after the surface and the playback it is built from, so it is destroyed before
    // them. Keep that order: the loader works with both for as long as it lives.
    GrooveLoader loader{surface, playback};
    std::string groove, grooveData, grooveMap;
    int copies = 0;
    std::vector<std::string> logLines;
    std::vector<Notice> notices;
};

// What gmBeat() becomes in the fixture's map. 0x99 is a note-on on channel 10; times and
// velocities pass through unchanged.
const Events translatedBeat{
    {0, 0x99, 24, 100}, {480, 0x99, 26, 90}, {960, 0x99, 24, 110}, {1440, 0x99, 26, 80}};

TEST_F (GrooveLoading, KitGroovePlaysTranslatedAndKeepsACopy)
{
    // create() also makes the missing Rock folder, before the data is written.
    grooves.getChildFile ("Rock/Beat 120bpm.mid").create();
    grooves.getChildFile ("Rock/Beat 120bpm.mid").replaceWithData (gmBeat().data(), gmBeat().size());
    groove = "Rock/Beat 120bpm.mid";
    loader.load();
    ASSERT_NE (published(), nullptr);
    EXPECT_EQ (published()->events, translatedBeat);
    EXPECT_EQ (published()->lengthTicks, 1920u);
    EXPECT_EQ (published()->name, "Beat 120bpm");
    EXPECT_EQ (playback.grooveTempo.load(), 120.0f);
    // The copy holds the file's original bytes, not the translated events, and is decoded with the
    // id it was stored under.
    EXPECT_EQ (GrooveLoader::decodeCopy (grooveData, groove), gmBeat());
    // An empty source map is left empty, although the notes were read as GM.
    EXPECT_EQ (grooveMap, "");
    EXPECT_EQ (surface.grooveName(), "Beat 120bpm");
    EXPECT_FALSE (surface.grooveNotFound());
    EXPECT_TRUE (logLines.empty());

    // Edited after the session kept its copy: the copy plays, the session is left as it was.
    TrackBytes other;
    other.noteOn (0, 38, 50).endOfTrack (1920);
    const auto edited = MidiFileBytes{0, 480, 6, {}, {other}, {}}.bytes();
    grooves.getChildFile (groove).replaceWithData (edited.data(), edited.size());
    const auto kept = grooveData;
    // The first load stored a copy, so the count starts again here to show that the next load
    // stores none.
    copies = 0;
    loader.load();
    // The edited file has a single snare at velocity 50, so the old beat can come from nothing but
    // the copy.
    EXPECT_EQ (published()->events, translatedBeat);
    EXPECT_EQ (grooveData, kept);
    EXPECT_EQ (copies, 0);

    // Deleted: it still plays from the copy and the browser lists it as missing.
    grooves.getChildFile (groove).deleteFile();
    loader.load();
    EXPECT_EQ (published()->events, translatedBeat);
    EXPECT_TRUE (surface.grooveNotFound());
    EXPECT_EQ (surface.missingGrooves().count (groove), 0u); // status set after the list was read
    // Listing the kit's grooves again is what brings the missing id into the set.
    surface.kitGrooves();
    EXPECT_EQ (surface.missingGrooves().count (groove), 1u);
}

TEST_F (GrooveLoading, FailuresAreLoggedAndReportedAsTheySay)
{
    // A standard MIDI file starts with "MThd", so this content fails in parsing although the file
    // exists.
    grooves.getChildFile ("broken.mid").replaceWithText ("RIFF....");
    groove = "broken.mid";
    loader.load();
    EXPECT_EQ (published(), nullptr);
    ASSERT_EQ (logLines.size(), 1u);
    // The log line carries the full path and the cause, while the notice below keeps to a short
    // general text.
    EXPECT_EQ (logLines[0],
               "groove failed: " + grooves.getChildFile ("broken.mid").getFullPathName().toStdString() +
                   ": not a standard MIDI file");
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].key, "groove-load");
    EXPECT_EQ (notices[0].title, "Couldn't load this groove");
    EXPECT_EQ (notices[0].message, "Try another one.");
    EXPECT_EQ (notices[0].severity, 1);
    EXPECT_EQ (notices[0].onceMode, 1);

    logLines.clear();
    groove = "Rock/none.mid";
    loader.load();
    EXPECT_EQ (logLines, (std::vector<std::string>{"groove not found: Rock/none.mid, no copy"}));
    EXPECT_TRUE (surface.grooveNotFound());
    EXPECT_EQ (surface.grooveName(), "none");

    logLines.clear();
    // The copy is well formed for this id but its content is not MIDI. The log therefore reports a
    // copy that failed instead of "no copy", and names the groove's id where a file would show its
    // path.
    grooveData = GrooveLoader::encodeCopy (groove, "junk");
    loader.load();
    EXPECT_EQ (
        logLines,
        (std::vector<std::string>{
            "groove not found: Rock/none.mid, its copy failed: Rock/none.mid: not a standard MIDI file"}));

    // Ids that would leave the folder resolve to nothing.
    env.root().getChildFile ("outside.mid").replaceWithData (gmBeat().data(), gmBeat().size());
    // The last id goes from the User folder up to root/outside.mid, which holds a valid beat, so a
    // null result there means that the path was refused and not that the file was absent.
    for (const auto* id : {"../outside.mid", "Rock/../../outside.mid", "~x", "User Grooves/../outside.mid"})
    {
        groove = id;
        // Without a stored copy, nothing but the id itself can lead to a published groove.
        grooveData.clear();
        loader.load();
        EXPECT_EQ (published(), nullptr) << id;
    }

    // The new kit keeps the old path, so ok.mid is still found beside it. The file is valid; what
    // fails is the translation, which has no GM map to start from.
    loaded = drums::test::sharedKit (drums::test::mapKit ({"kick"}, {}), loaded->path);
    grooves.getChildFile ("ok.mid").replaceWithData (gmBeat().data(), gmBeat().size());
    groove = "ok.mid";
    logLines.clear();
    loader.load();
    EXPECT_EQ (logLines, (std::vector<std::string>{"groove failed: the kit has no GM mapping"}));
}

TEST_F (GrooveLoading, LargeFilesAreNotCopiedAndLibraryGroovesSetNoTempo)
{
    // Two MiB of sysex take the file past the size the session keeps, while the notes stay those
    // of the small beat.
    const auto big = gmBeat (2 * 1024 * 1024);
    surface.userGroovesFolder.getChildFile ("Slow 70bpm.mid").replaceWithData (big.data(), big.size());
    groove = "User Grooves/Slow 70bpm.mid";
    loader.load();
    ASSERT_NE (published(), nullptr);
    EXPECT_EQ (published()->events, translatedBeat);
    // The setter was not called at all, not even to store an empty copy.
    EXPECT_EQ (copies, 0);
    // The name does say 70bpm, but a groove from the user's own folder leaves the tempo at 0,
    // unlike the kit groove above.
    EXPECT_EQ (playback.grooveTempo.load(), 0.0f);

    groove.clear();
    // Left-over values: choosing no groove must clear both the copy and the source map, or they
    // would stay in the session with nothing to belong to.
    grooveData = "x";
    grooveMap = "GM";
    loader.load();
    EXPECT_EQ (published(), nullptr);
    EXPECT_EQ (grooveData, "");
    EXPECT_EQ (grooveMap, "");
}

TEST_F (GrooveLoading, ReplacedGroovesAreFreedOnlyOnceTheRenderPassedThem)
{
    grooves.getChildFile ("a.mid").replaceWithData (gmBeat().data(), gmBeat().size());
    groove = "a.mid";
    loader.load();
    std::array<sampler::MidiEvent, 64> events{};
    const auto renderBlock = [&]
    { playback.renderGroove (256, events.data(), 0, (int)events.size(), {}, {}, 48000.0); };
    renderBlock(); // the render took the first
    // Loading the same id still publishes a new object, so the first one is retired.
    loader.load();
    EXPECT_EQ (loader.retiredCount(), 1u); // the render may still read the first
    loader.freeRetired();
    // No block has run since the swap, so the render has acknowledged nothing newer and
    // freeRetired() must keep the old groove.
    EXPECT_EQ (loader.retiredCount(), 1u);
    // This block takes up the second groove, and that acknowledgement is what lets the first one
    // go.
    renderBlock();
    loader.freeRetired();
    EXPECT_EQ (loader.retiredCount(), 0u);
}
} // namespace
} // namespace halvek::drums
