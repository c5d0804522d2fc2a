// Hand tags and preview clips of grooves through the kit surface: notes counted per tag against
// the kit's "GM" map or the groove's source map, the runner-up rule, the wrong-map warning,
// triggers that earn no tag, and the clip's bars and lanes; expectations from the counts written
// into each fixture.
#include "grooves/surface/KitSurface.h"
#include "grooves/testing/MidiBytes.h"
#include "tests/grooves/library/GrooveFolders.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::TrackBytes;

// Notes of the fixture kit's "GM" map, one trigger each unless said otherwise.
enum : int
{
    hatNote = 42,
    rideNote = 51,
    crashNote = 49,
    chinaNote = 52,
    tomNote = 45,
    snareNote = 38,
    footNote = 44,
    ccNote = 100,
    // Bound to crash_left_choke_hit below, which earns no tag: a file of nothing but foot,
    // controller and choke notes comes out empty.
    chokeNote = 57,
    sharedNote = 59, // ride and tom
    // Must stay out of the trigger list in SetUp, because the wrong-map cases need a note that
    // "GM" does not bind.
    unusedNote = 90,
};

// One track of note-ons at one per beat, each followed by its note-off.
std::string notesFile (const std::vector<int>& notes, int division = 480)
{
    MidiFileBytes file;
    file.division = division;
    TrackBytes track;
    // Times are deltas. A note-off comes 10 ticks after its note-on and the next note-on waits
    // division - 10 more, so with 480 the onsets fall at 0, 480, 960 and so on.
    for (std::size_t i = 0; i < notes.size(); ++i)
        track.noteOn (i == 0 ? 0 : (std::uint32_t)division - 10, notes[i], 100).noteOff (10, notes[i]);
    track.endOfTrack (0);
    file.tracks.push_back (track);
    return file.bytes();
}

// Expands pairs into a flat list in the order given: {{hatNote, 2}, {rideNote, 1}} becomes 42, 42,
// 51.
std::vector<int> counted (std::initializer_list<std::pair<int, int>> noteCounts)
{
    std::vector<int> notes;
    for (const auto& [note, count] : noteCounts)
        notes.insert (notes.end(), (std::size_t)count, note);
    return notes;
}

class GrooveAnalysis : public testing::GrooveFolders
{
protected:
    void SetUp() override
    {
        // Has to run first: it makes the folders and the first loaded kit, whose path is reused
        // below.
        GrooveFolders::SetUp();
        sampler::KitDescription kit;
        // The order matters, since mappings name triggers by their index here. "Alt" counts on
        // ride_main being at index 1.
        const std::vector<std::pair<std::string, int>> triggers{
            {"hihat_closed", hatNote}, {"ride_main", rideNote},   {"crash_left_hit", crashNote},
            {"china_hit", chinaNote},  {"tom_floor", tomNote},    {"snare_hit", snareNote},
            {"hihat_foot", footNote},  {"hihat_cc_open", ccNote}, {"crash_left_choke_hit", chokeNote},
            {"ride_bell", sharedNote}, {"tom_high", sharedNote},
        };
        sampler::Mapping gm{"GM", {}}, alt{"Alt", {}};
        for (const auto& [id, note] : triggers)
        {
            sampler::Trigger trigger;
            trigger.id = id;
            // Taken before the push_back, so the current size is the index this trigger is about
            // to get. Note 59 ends up in two entries, one for ride_bell and one for tom_high.
            gm.notes.push_back ({(std::int32_t)kit.triggers.size(), {note}});
            kit.triggers.push_back (trigger);
        }
        // "Alt" plays the ride on note 60 and nothing else.
        alt.notes.push_back ({1, {60}});
        kit.mappings = {gm, alt};
        // The base's kitHost returns whatever loaded holds when it is called, so replacing the
        // pointer is enough for the surface to see this kit.
        loaded = std::make_shared<const MapKit> (MapKit{kit, loaded->path});
        surface.setCacheFolder (env.root().getChildFile ("cache/favourites.txt"));
    }

    // Asks the surface where an id lives, so kit and user grooves are written the same way. Ids
    // may contain folders, which must exist before the data can be written.
    void writeGroove (const std::string& id, const std::string& bytes)
    {
        const auto file = juce::File (juce::String (surface.grooveFilePath (id)));
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    }
};

// The runner-up is measured against the best tag's count, not against all notes: 30 rides are only
// 0.3 of the 100 notes but 0.5 of the 60 hats, so Ride is listed, while 20 / 60 = 0.33 falls
// short.
TEST_F (GrooveAnalysis, TagsRankNotesByTagWithTheRunnerUpAtFourTenthsOfTheBest)
{
    struct Case
    {
        const char* what;
        std::vector<int> notes;
        HandTags expected;
    };
    // The second member of the expected value is the wrong-map warning. It needs more than a tenth
    // of the notes unused, so 11 of 100 sets it and drops the Hat tag, while 10 of 100 does not.
    // On a tie Ride comes before Crash although the crashes are first in the file.
    const Case cases[] = {
        {"60 hat, 30 ride, 10 snare",
         counted ({{hatNote, 60}, {rideNote, 30}, {snareNote, 10}}),
         {{"Hat", "Ride"}, false}},
        {"60 hat, 20 ride, 20 snare",
         counted ({{hatNote, 60}, {rideNote, 20}, {snareNote, 20}}),
         {{"Hat"}, false}},
        {"ride and crash alike", counted ({{crashNote, 7}, {rideNote, 7}}), {{"Ride", "Crash"}, false}},
        {"china over toms", counted ({{tomNote, 4}, {chinaNote, 5}}), {{"China", "Toms"}, false}},
        {"11 of 100 unused", counted ({{hatNote, 89}, {unusedNote, 11}}), {{}, true}},
        {"10 of 100 unused", counted ({{hatNote, 90}, {unusedNote, 10}}), {{"Hat"}, false}},
        {"foot, controller and choke notes",
         counted ({{footNote, 5}, {ccNote, 5}, {chokeNote, 5}}),
         {{}, false}},
        {"a note of a ride and a tom", counted ({{sharedNote, 3}}), {{"Toms"}, false}},
        {"snare alone", counted ({{snareNote, 3}}), {{}, false}},
    };
    // Gives each case a file of its own, so no answer can stem from an earlier case's notes.
    int n = 0;
    for (const auto& c : cases)
    {
        const auto id = "g" + std::to_string (n++) + ".mid";
        writeGroove (id, notesFile (c.notes));
        EXPECT_EQ (surface.handTagsOf (id), c.expected) << c.what;
    }
    EXPECT_EQ (surface.handTagsOf ("missing.mid"), HandTags()) << "unreadable";
}

TEST_F (GrooveAnalysis, LibraryGroovesAreJudgedByTheirSourceMapAndAChangedTableIsHonouredAtOnce)
{
    const std::string id = "User Grooves/Funk/a.mid";
    writeGroove (id, notesFile (counted ({{60, 8}})));
    EXPECT_EQ (surface.handTagsOf (id), (HandTags{{}, true})) << "note 60 is unused in GM";

    // The map is set on the folder and applies to the groove inside it. The file is not touched
    // between the calls, so a result kept from the first one would fail here. In "Alt" note 60
    // plays ride_main, hence Ride.
    surface.setSourceMap ("User Grooves/Funk", "Alt");
    EXPECT_EQ (surface.handTagsOf (id), (HandTags{{"Ride"}, false}));

    surface.setSourceMap ("User Grooves/Funk", "no such map");
    EXPECT_EQ (surface.handTagsOf (id), (HandTags{{}, true})) << "an unknown map falls back to GM";
}

TEST_F (GrooveAnalysis, TheClipLaysNotesOutByBarAndLane)
{
    // 480 per quarter, 4/4: 1920 ticks a bar. The last event decides the length.
    const auto endingAt = [] (std::uint32_t endTick)
    {
        MidiFileBytes file;
        TrackBytes track;
        track.noteOn (0, 42, 127).noteOff (240, 42).noteOn (0, 36, 64).noteOff (240, 36).noteOn (480, 38, 32);
        // The last note-on is at tick 240 + 240 + 480 = 960, so this delta puts both its note-off
        // and the end of track at endTick.
        track.noteOff (endTick - 960, 38).endOfTrack (0);
        file.tracks.push_back (track);
        return file.bytes();
    };
    // A tiny overhang adds no bar: one tick past 1920 still gives one bar, 20 ticks past give two.
    // Where between them the change happens is not pinned here.
    const std::pair<std::uint32_t, int> lengths[] = {{1920, 1}, {1921, 1}, {1940, 2}, {3840, 2}};
    int n = 0;
    for (const auto& [endTick, bars] : lengths)
    {
        const auto id = "clip" + std::to_string (n++) + ".mid";
        writeGroove (id, endingAt (endTick));
        const auto clip = surface.clipOf (id);
        EXPECT_EQ (clip.bars, bars) << endTick;
        EXPECT_EQ (clip.lanes, 3);
        // Positions are in bars and velocities are fractions of 127. Lanes go by note number from
        // the lowest, so 36, 38 and 42 take lanes 0, 1 and 2 although 42 sounds first.
        const std::vector<GrooveClip::Note> notes{
            {0.0, 2, 1.0f}, {240.0 / 1920, 0, 64.0f / 127}, {960.0 / 1920, 1, 32.0f / 127}};
        ASSERT_EQ (clip.notes.size(), notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (clip.notes[i].position, notes[i].position);
            EXPECT_EQ (clip.notes[i].lane, notes[i].lane);
            EXPECT_FLOAT_EQ (clip.notes[i].velocity, notes[i].velocity);
        }
    }
    EXPECT_EQ (surface.clipOf (""), GrooveClip());
}

// SMPTE ticks measure time rather than quarter notes, so no bars can be derived from them. Tags
// just count notes, which is why the huge deltas notesFile computes from this division do no harm.
TEST_F (GrooveAnalysis, SmpteTimingGivesNoClipButStillTags)
{
    writeGroove ("smpte.mid", notesFile (counted ({{hatNote, 4}}), 0xe728)); // -25 fps, 40 per frame
    EXPECT_EQ (surface.clipOf ("smpte.mid"), GrooveClip());
    EXPECT_EQ (surface.handTagsOf ("smpte.mid"), (HandTags{{"Hat"}, false}));
}
} // namespace
} // namespace halvek::drums
