// Export: translated notes at each speed read back with JUCE's MidiFile, the format by track
// count, and an export folder that must be the user's own and closed to others.
#include "grooves/loading/GrooveExport.h"
#include "grooves/testing/MidiBytes.h"
#include "tests/grooves/maps/MapKitFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::TrackBytes;

// Writes two small MIDI grooves into a throwaway kit, exports them through exportGrooveMidi and
// checks what lands on disk. SetUp builds the kit folder, the in-memory maps and the surface's
// hooks, so each test starts with an export folder that is named but not yet created. Successful
// exports are read back with JUCE and reduced to Note values, which are compared with notes worked
// out by hand. Refusals are recognised by an empty juce::File, and for the refused folders also by
// the absence of a file in them. The session hooks in settings stay unset except where a test
// needs the stored copy.
struct Note
{
    // Ticks in the file's own time format, so 960 means two quarter notes at 480 but one at 960.
    double time;
    int note;
    bool on;
    // Lets EXPECT_EQ compare whole vectors. Exact comparison of doubles works here because the
    // expected times are whole ticks.
    bool operator== (const Note&) const = default;
};

class GrooveExport : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The grooves folder sits beside kit.json, whose path is handed to sharedKit below. The
        // maps come from the record built in memory, so "{}" is enough as the file's content.
        const auto kit = env.root().getChildFile ("Kit");
        kit.getChildFile ("grooves").createDirectory();
        kit.getChildFile ("kit.json").replaceWithText ("{}");
        loaded = drums::test::sharedKit (
            drums::test::mapKit ({"kick", "snare"}, {{"Kiru Vazez", {{"kick", {24}}}},
                                                     {"GM", {{"kick", {36}}, {"snare", {38}}}}}),
            kit.getChildFile ("kit.json").getFullPathName().toStdString());
        // The hook reads the member when it is asked, so it follows whatever kit the fixture holds
        // at that moment.
        surface.drumMaps.kitHost = [this] { return loaded; };
        surface.midiExportFolder = env.runtimeDir().getChildFile ("Kiru Vazez MIDI");
        // One 4/4 bar: kick on 1 and 3, a snare the current map lacks, End of Track at 1920.
        TrackBytes track;
        track.timeSignature (0, 4, 2)
            .noteOn (0, 36, 100)
            .noteOff (240, 36)
            .noteOn (0, 38, 90)
            .noteOn (720, 36, 100)
            .noteOff (240, 36)
            .endOfTrack (720);
        oneBar = MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
        kit.getChildFile ("grooves/Beat.mid").replaceWithData (oneBar.data(), oneBar.size());
        TrackBytes second;
        // This note has no note-off; the track is there to make a two-track file, and the format
        // check depends on that count.
        second.noteOn (0, 36, 90).endOfTrack (1920);
        const auto two = MidiFileBytes{1, 480, 6, {}, {track, second}, {}}.bytes();
        kit.getChildFile ("grooves/Two.mid").replaceWithData (two.data(), two.size());
    }

    // Reads the first track's notes and hands the time format and track count back through the
    // references. It uses EXPECT because gtest's ASSERT macros need a function that returns void.
    static std::vector<Note> notesOf (const juce::File& file, int& timeFormat, int& tracks)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        // With false, JUCE does not pair notes and so inserts no note-offs of its own; the list
        // holds just what the file contains.
        EXPECT_TRUE (midi.readFrom (in, false));
        timeFormat = midi.getTimeFormat();
        tracks = midi.getNumTracks();
        std::vector<Note> notes;
        for (int e = 0; e < midi.getTrack (0)->getNumEvents(); ++e)
        {
            const auto& m = midi.getTrack (0)->getEventPointer (e)->message;
            if (m.isNoteOnOrOff())
                notes.push_back ({m.getTimeStamp(), m.getNoteNumber(), m.isNoteOn()});
        }
        return notes;
    }

    std::shared_ptr<const MapKit> loaded;
    KitSurface surface;
    GrooveSettings settings;
    std::string oneBar;
};

TEST_F (GrooveExport, SpeedsScaleTimeAndX2WritesAnOddBarTwice)
{
    struct Case
    {
        int speed, timeFormat;
        std::vector<Note> notes;
    };
    // Speed 0 keeps 480 ticks a quarter and doubles the times, so the kick at 960 moves to 1920.
    // Speed 2 keeps the times and doubles the format to 960, so the bar lasts two beats; a second
    // pass shifted by 1920 (960 becomes 2880) fills the 4/4 bar again.
    const Case cases[] = {
        {1, 480, {{0, 24, true}, {240, 24, false}, {960, 24, true}, {1200, 24, false}}},
        {0, 480, {{0, 24, true}, {480, 24, false}, {1920, 24, true}, {2400, 24, false}}},
        {2,
         960,
         {{0, 24, true},
          {240, 24, false},
          {960, 24, true},
          {1200, 24, false},
          {1920, 24, true},
          {2160, 24, false},
          {2880, 24, true},
          {3120, 24, false}}},
    };
    for (const auto& c : cases)
    {
        const auto file = exportGrooveMidi (surface, settings, "Beat.mid", c.speed);
        ASSERT_TRUE (file.existsAsFile()) << c.speed;
        // The three speeds export to the same name in turn, so a later export replaces the earlier
        // file instead of getting a numbered name.
        EXPECT_EQ (file.getFileName(), "Beat.mid");
        int format = 0, tracks = 0;
        EXPECT_EQ (notesOf (file, format, tracks), c.notes) << c.speed;
        EXPECT_EQ (format, c.timeFormat);
        EXPECT_EQ (tracks, 1);
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        midi.readFrom (in, false);
        // Both other speeds end at 3840 for different reasons: at 960 a quarter that is one 4/4
        // bar (two passes), at 480 it is two bars (one pass at half speed).
        EXPECT_DOUBLE_EQ (midi.getTrack (0)->getEndTime(), c.speed == 2   ? 3840.0
                                                           : c.speed == 0 ? 3840.0
                                                                          : 1920.0);
    }
    // Format by track count.
    const auto two = exportGrooveMidi (surface, settings, "Two.mid", 1);
    ASSERT_TRUE (two.existsAsFile());
    const auto formatOf = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // A MIDI header is four bytes of tag, four of length, then a big-endian format word in
        // bytes 8 and 9, so byte 9 holds 0 or 1. A file too short to have it gives -1, which
        // matches neither expectation.
        return bytes.getSize() > 9 ? (int)static_cast<const std::uint8_t*> (bytes.getData())[9] : -1;
    };
    EXPECT_EQ (formatOf (two), 1);
    EXPECT_EQ (formatOf (exportGrooveMidi (surface, settings, "Beat.mid", 1)), 0);

    struct stat info
    {
    };
    ASSERT_EQ (::stat (surface.midiExportFolder.getFullPathName().toRawUTF8(), &info), 0);
    // The test never created this folder, so the mode is the one the export gave it. The mask
    // drops the file-type bits that st_mode also carries.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (GrooveExport, RefusesWhatItCannotSafelyWrite)
{
    EXPECT_EQ (exportGrooveMidi (surface, settings, "", 1), juce::File());
    EXPECT_EQ (exportGrooveMidi (surface, settings, "None.mid", 1), juce::File());
    EXPECT_EQ (exportGrooveMidi (surface, settings, "../Kit/grooves/Beat.mid", 1), juce::File());

    // A folder open to others, and a link to a folder, are refused; nothing is written there.
    surface.midiExportFolder.createDirectory();
    ::chmod (surface.midiExportFolder.getFullPathName().toRawUTF8(), 0755);
    // Mode 0755 lets group and others list the folder, unlike the 0700 the export uses for a
    // folder it makes. The groove itself is valid, so the folder is the reason for the refusal.
    EXPECT_EQ (exportGrooveMidi (surface, settings, "Beat.mid", 1), juce::File());
    EXPECT_FALSE (surface.midiExportFolder.getChildFile ("Beat.mid").exists());

    // The target has mode 0700, which would pass as a plain folder; that leaves the link as the
    // reason for the refusal.
    const auto elsewhere = env.root().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);
    const auto link = env.runtimeDir().getChildFile ("Linked MIDI");
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));
    surface.midiExportFolder = link;
    EXPECT_EQ (exportGrooveMidi (surface, settings, "Beat.mid", 1), juce::File());
    EXPECT_FALSE (elsewhere.getChildFile ("Beat.mid").exists());

    // The session's copy stands in for a deleted file of the current groove.
    surface.midiExportFolder = env.runtimeDir().getChildFile ("Own MIDI");
    // Gone.mid was never written to the kit, so the bytes can come from nowhere but this copy. The
    // copy is encoded under the same id that the groove hook returns.
    const auto copy = GrooveLoader::encodeCopy ("Gone.mid", oneBar);
    settings.groove = [] { return std::string ("Gone.mid"); };
    settings.grooveData = [copy] { return copy; };
    EXPECT_TRUE (exportGrooveMidi (surface, settings, "Gone.mid", 1).existsAsFile());
}

// A groove named with a leading '~' is written in the export folder under its own name (JUCE would
// read the name as a home folder; an unknown user's one sent the folder check climbing without end).
TEST_F (GrooveExport, AGrooveNamedWithALeadingTildeIsWrittenInTheExportFolder)
{
    const auto fills = env.root().getChildFile ("Kit/grooves/Fills");
    ASSERT_TRUE (fills.createDirectory());
    // The "./" prefix matters: JUCE takes a path that starts with '~' as absolute, and
    // getChildFile would then leave the Fills folder.
    ASSERT_TRUE (fills.getChildFile ("./~halvek-nobody.mid").replaceWithData (oneBar.data(), oneBar.size()));
    const auto file = exportGrooveMidi (surface, settings, "Fills/~halvek-nobody.mid", 1);
    // The expected path is joined as text because getChildFile would interpret the '~'. It also
    // shows that the Fills subfolder is not repeated in the export folder.
    EXPECT_EQ (file.getFullPathName(), surface.midiExportFolder.getFullPathName() + "/~halvek-nobody.mid");
    EXPECT_TRUE (file.existsAsFile());
}
} // namespace
} // namespace halvek::drums
