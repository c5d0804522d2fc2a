// Recently used grooves through the view: grooves that start playing enter "recent.txt" newest
// first, once per content, at most fifty; and a groove dragged out of the skin is recorded and
// handed over as a MIDI file that reads back with the groove's notes.
#include "grooves/library/GrooveContentKey.h"
#include "grooves/library/GrooveIds.h"
#include "grooves/testing/MidiBytes.h"
#include "params/sets/ParamSet.h"
#include "tests/skin/view/SkinViewFixture.h"

#include <cinttypes>
#include <cstdio>

namespace halvek::drums::testing
{
namespace
{
struct Note
{
    double time;
    int note, velocity;
    bool operator== (const Note&) const = default;
};

class SkinViewRecentGrooves : public SkinViewTest
{
protected:
    void SetUp() override
    {
        SkinViewTest::SetUp();
        processor->surface.userGroovesFolder = env.root().getChildFile ("My Grooves");
        processor->surface.setCacheFolder (env.root().getChildFile ("cache/favourites.txt"));
        view = makeView (readSkin (standardPages()));
    }

    // A one-bar groove at 480 ticks per quarter: kick on 1 and 3 (velocity `v`), crash on 2.
    static std::string grooveBytes (int v)
    {
        halvek::drums::testing::TrackBytes track;
        track.noteOn (0, 36, v).noteOff (240, 36).noteOn (240, 49, 90).noteOff (240, 49).noteOn (240, 36, v)
            .noteOff (240, 36).endOfTrack (720);
        return halvek::drums::testing::MidiFileBytes { 0, 480, 6, {}, { track }, {} }.bytes();
    }

    // Writes the groove into the user grooves and answers its id.
    std::string writeGroove (const std::string& name, int velocity)
    {
        const auto file = processor->surface.userGroovesFolder.getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        const auto bytes = grooveBytes (velocity);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return std::string (userGroovesRoot) + "/" + name;
    }

    // The groove starts playing and the editor ticks.
    void play (const std::string& id)
    {
        processor->internalSet.find ("groovePlay")->setValueNotifyingHost (1.0f);
        processor->surface.setGrooveStatus (id, id, false);
        view->tickAt (time += 16.0);
    }

    void stop()
    {
        processor->internalSet.find ("groovePlay")->setValueNotifyingHost (0.0f);
        view->tickAt (time += 16.0);
    }

    juce::String recentText() const { return processor->surface.recentFile.loadFileAsString(); }

    // The file's lines as the format states them: key in lowercase hexadecimal, tab, id.
    static juce::String expectedLine (int velocity, const std::string& id)
    {
        char key[32];
        std::snprintf (key, sizeof key, "%" PRIx64, midiContentKey (grooveBytes (velocity)));
        return juce::String (key) + "\t" + juce::String (id) + "\r\n";
    }

    std::unique_ptr<skin::SkinView> view;
    double time = 1000.0;
};

TEST_F (SkinViewRecentGrooves, PlayedGroovesAreListedNewestFirstOncePerContent)
{
    const auto a = writeGroove ("A.mid", 100), b = writeGroove ("B.mid", 80), copy = writeGroove ("Copy of A.mid", 100);
    auto& surface = processor->surface;

    play (a);
    play (b);
    stop();
    play (a);
    EXPECT_EQ (recentText(), expectedLine (100, a) + expectedLine (80, b)) << "A moved to the front, no duplicate";
    EXPECT_EQ (surface.recentCount, 3);

    // Still playing, then stopped and started again while first: nothing is written.
    const auto written = surface.recentFile.getLastModificationTime();
    surface.recentFile.setLastModificationTime (written - juce::RelativeTime::seconds (10));
    view->tickAt (time += 16.0);
    stop();
    play (a);
    EXPECT_EQ (surface.recentCount, 3);
    EXPECT_EQ (surface.recentFile.getLastModificationTime(), written - juce::RelativeTime::seconds (10));

    // The same notes under another id are the same groove: one entry, under the id used last.
    play (b);
    play (copy);
    EXPECT_EQ (recentText(), expectedLine (100, copy) + expectedLine (80, b));
    EXPECT_EQ (surface.recentGrooveIndex (a), 0) << "A's content is the newest";
    EXPECT_EQ (surface.recentGrooveIndex (b), 1);

    // A groove that cannot be read is not recorded.
    play (std::string (userGroovesRoot) + "/Missing.mid");
    EXPECT_EQ (surface.recentCount, 5);
}

TEST_F (SkinViewRecentGrooves, TheListKeepsTheNewestFiftyAndReadsBack)
{
    auto& surface = processor->surface;
    std::vector<std::string> ids;
    for (int i = 0; i < 51; ++i)
        ids.push_back (writeGroove ("G" + std::to_string (i) + ".mid", i + 1));
    for (const auto& id : ids)
        surface.noteRecentGroove (id);

    const auto lines = juce::StringArray::fromLines (recentText().trimEnd());
    ASSERT_EQ (lines.size(), 50);
    juce::String expected;
    for (int i = 50; i >= 1; --i)
        expected += expectedLine (i + 1, ids[(std::size_t) i]);
    EXPECT_EQ (recentText(), expected) << "newest first, the oldest fell out";
    EXPECT_EQ (surface.recentGrooveIndex (ids[50]), 0);
    EXPECT_EQ (surface.recentGrooveIndex (ids[1]), 49);
    EXPECT_EQ (surface.recentGrooveIndex (ids[0]), std::nullopt);

    // Read back after the lists start over: the same entries in the same order.
    std::vector<std::string> listed;
    for (const auto& entry : parseRecentGrooves (recentText()))
        listed.push_back (entry.id);
    EXPECT_EQ (listed, std::vector<std::string> (ids.rbegin(), ids.rend() - 1));
    surface.setCacheFolder (surface.favouritesFile);
    EXPECT_EQ (surface.recentGrooveIndex (ids[50]), 0);
    EXPECT_EQ (surface.recentGrooveIndex (ids[1]), 49);
}

TEST_F (SkinViewRecentGrooves, HandEditedLinesWithoutATabAreAllKey)
{
    const auto entries = parseRecentGrooves ("abc\r\n \t B.mid\r\n1f\tUser Grooves/A.mid\r\n");
    EXPECT_EQ (entries, (std::vector<RecentGroove> { { 0xabc, "" }, { 0x1f, "User Grooves/A.mid" } }));
}

TEST_F (SkinViewRecentGrooves, WithoutACacheFolderNothingIsRecorded)
{
    processor->surface.setCacheFolder (juce::File());
    play (writeGroove ("A.mid", 100));
    EXPECT_EQ (processor->surface.recentCount, 0);
    EXPECT_FALSE (env.root().getChildFile ("cache/recent.txt").exists());
}

TEST_F (SkinViewRecentGrooves, ADraggedOutGrooveIsRecordedAndReadsBackWithItsNotes)
{
    auto& surface = processor->surface;
    // The render kit with its mapping also named "GM", the map grooves without their own come from.
    auto json = RenderKit::document();
    auto gm = json.at ("mappings").at (0);
    gm["name"] = "GM";
    json["mappings"].push_back (gm);
    const auto kit = env.root().getChildFile ("gmkit.json").getFullPathName().toStdString();
    sampler::testing::writeTextFile (kit, json.dump (2));
    processor->loadKit (juce::String (kit));
    ASSERT_TRUE (processor->waitForKit (60.0));
    surface.midiExportFolder = env.root().getChildFile ("export/Kiru Vazez MIDI");
    const auto id = writeGroove ("Beat.mid", 110);
    juce::StringArray dragged;
    view->startExternalDrag = [&] (const juce::StringArray& files, juce::Component& from)
    {
        EXPECT_EQ (&from, view.get());
        dragged = files;
    };

    view->dragGrooveOut (id, *view);
    ASSERT_EQ (dragged.size(), 1);
    const juce::File file (dragged[0]);
    EXPECT_TRUE (file.isAChildOf (surface.midiExportFolder));
    EXPECT_EQ (surface.recentGrooveIndex (id), 0);

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in, false));
    std::vector<Note> notes;
    const double ticksPerQuarter = midi.getTimeFormat();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
                notes.push_back ({ event->message.getTimeStamp() / ticksPerQuarter, event->message.getNoteNumber(),
                                   event->message.getVelocity() });
    EXPECT_EQ (notes, (std::vector<Note> { { 0.0, 36, 110 }, { 1.0, 49, 90 }, { 2.0, 36, 110 } }));

    // Nothing to drag without an id or an export; the groove is still recorded.
    dragged.clear();
    view->dragGrooveOut ("", *view);
    surface.midiExportFolder = juce::File();
    const auto other = writeGroove ("Other.mid", 70);
    view->dragGrooveOut (other, *view);
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_EQ (surface.recentGrooveIndex (other), 0);
}
} // namespace
} // namespace halvek::drums::testing
