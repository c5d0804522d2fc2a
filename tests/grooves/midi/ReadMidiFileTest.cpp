// The groove MIDI reader: header refusals, tolerated damage, running status, merging, the first
// time signature and the tempo a file starts at, on files made byte by byte.
#include "grooves/midi/ReadMidiFile.h"
#include "grooves/testing/MidiBytes.h"
#include "kit/container/KitContainerWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::quantity;
using testing::TrackBytes;

using Events = std::vector<MidiFileEvent>;

// Feeds MIDI files made byte by byte to parseMidiFile, and files on disk or inside a kit container
// to readMidiFile, then checks the events, header values, tempo or problem text. Tests of refusals
// go through problemOf and tests of readable files through parsed, and both record a failure if
// the reader decides otherwise. Damage inside a track is expected to cost only what cannot be
// read, while a bad file header or track tag refuses the whole file.
std::string problemOf (const std::string& bytes)
{
    std::string error;
    EXPECT_FALSE (parseMidiFile (bytes, &error).has_value());
    return error;
}

// Returns empty data when the file is refused, so the caller's checks fail one by one instead of
// reading an empty optional. EXPECT is used because ASSERT cannot return from a function that has
// a result.
MidiFileData parsed (const std::string& bytes)
{
    std::string error;
    auto result = parseMidiFile (bytes, &error);
    EXPECT_TRUE (result.has_value()) << error;
    return result.value_or (MidiFileData{});
}

// The fields are the format, the division, the header length, an optional track count to announce,
// the tracks, and optional track lengths to write in place of the real ones. The empty braces
// leave the count and the lengths to match the tracks.
std::string oneTrack (const TrackBytes& track, int division = 480)
{
    return MidiFileBytes{0, division, 6, {}, {track}, {}}.bytes();
}

TEST (ReadMidiFile, RefusesWhatIsNoTickBasedMidiFile)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* problem;
    };
    TrackBytes track;
    track.noteOn (0, 36, 100).endOfTrack (0);
    auto secondBroken = MidiFileBytes{1, 480, 6, {}, {track, track}, {}}.bytes();
    // The second track's tag starts after the 14 header bytes, the first track's 8 bytes of tag
    // and length, and its body. Changing that one letter leaves the first track whole.
    secondBroken[14 + 8 + track.bytes.size()] = 'N';
    // The texts with zero bytes need an explicit length, since a plain literal would end at the
    // first zero. 13 bytes are one short of a header, while 14 are enough to get as far as the
    // division. 0xE728 has its top bit set, which marks SMPTE time: the high byte 0xE7 is -25 as a
    // signed value, for 25 frames per second.
    const Case cases[] = {
        {"empty", "", "not a standard MIDI file"},
        {"13 bytes", std::string ("MThd\0\0\0\x06\0\0\0\x01\x01", 13), "not a standard MIDI file"},
        {"other tag", "RIFF" + oneTrack (track).substr (4), "not a standard MIDI file"},
        {"division 0", oneTrack (track, 0), "SMPTE time is not supported"},
        {"14 bytes, division 0", std::string ("MThd\0\0\0\x06\0\0\0\0\0\0", 14),
         "SMPTE time is not supported"},
        {"SMPTE 25 fps", oneTrack (track, 0xE728), "SMPTE time is not supported"},
        {"second MTrk damaged", secondBroken, "bad track header"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (problemOf (c.bytes), c.problem) << c.what;
}

TEST (ReadMidiFile, HeaderValuesAndDefaults)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::int32_t ticksPerQuarter, numerator, denominator;
        std::uint64_t endTick;
        std::size_t events;
    };
    TrackBytes plain, sixEight, later, bigPower, zeroNumerator, shortSignature, cutSignature;
    plain.noteOn (0, 36, 100);
    // The denominator is stored as a power of two, so 3 means 8. The 3/4 signature at tick 960
    // comes second and is ignored, but its delta still moves the end of the track to 960.
    sixEight.timeSignature (0, 6, 3).noteOn (0, 36, 100).timeSignature (960, 3, 2).endOfTrack (0);
    // The first signature counts even when it stands after a note. There is no end-of-track event
    // here, so endTick stays 0 although the track reaches tick 480.
    later.noteOn (0, 36, 100).timeSignature (480, 7, 3);
    // Two to the ninth would be 512, but the denominator is held at 64.
    bigPower.timeSignature (0, 4, 9);
    zeroNumerator.timeSignature (0, 0, 2);
    // The one byte present would give a numerator of 5, yet the signature is passed over as a
    // whole and 4/4 stays.
    shortSignature.meta (0, 0x58, std::string (1, '\x05'));
    // The length announces four bytes and only one follows before the track ends, so this
    // signature is not used either.
    cutSignature.delta (0).raw ({0xFF, 0x58, 0x04, 0x05});
    TrackBytes endA, endB;
    // The tracks end at different ticks, and the file's endTick is the later one, 3840.
    endA.endOfTrack (1920);
    endB.noteOn (0, 38, 90).endOfTrack (3840);

    const Case cases[] = {
        {"no signature, no end", oneTrack (plain, 96), 96, 4, 4, 0, 1},
        {"no tracks", MidiFileBytes{0, 480, 6, {}, {}, {}}.bytes(), 480, 4, 4, 0, 0},
        {"6/8, a later one ignored", oneTrack (sixEight), 480, 6, 8, 960, 1},
        {"first signature after a note", oneTrack (later), 480, 7, 8, 0, 1},
        {"power 9 gives 64", oneTrack (bigPower), 480, 4, 64, 0, 0},
        {"numerator 0 gives 1", oneTrack (zeroNumerator), 480, 1, 4, 0, 0},
        {"signature shorter than 2", oneTrack (shortSignature), 480, 4, 4, 0, 0},
        {"signature cut by the track end", oneTrack (cutSignature), 480, 4, 4, 0, 0},
        {"end ticks 1920 and 3840", MidiFileBytes{1, 480, 6, {}, {endA, endB}, {}}.bytes(), 480, 4, 4, 3840,
         1},
        {"largest division", oneTrack (plain, 0x7FFF), 32767, 4, 4, 0, 1},
    };
    for (const auto& c : cases)
    {
        const auto data = parsed (c.bytes);
        EXPECT_EQ (data.ticksPerQuarter, c.ticksPerQuarter) << c.what;
        EXPECT_EQ (data.numerator, c.numerator) << c.what;
        EXPECT_EQ (data.denominator, c.denominator) << c.what;
        EXPECT_EQ (data.endTick, c.endTick) << c.what;
        EXPECT_EQ (data.events.size(), c.events) << c.what;
    }
}

TEST (ReadMidiFile, TheTempoAFileStartsAtWithinThePlayableRange)
{
    struct Case
    {
        const char* what;
        std::vector<TrackBytes> tracks;
        double bpm;
    };
    // Each track gets its own events first and then the same note and end, so the cases differ
    // only in their tempo events.
    const auto track = [] (const std::function<void (TrackBytes&)>& fill)
    {
        TrackBytes t;
        fill (t);
        t.noteOn (0, 36, 100).endOfTrack (480);
        return t;
    };
    TrackBytes notes;
    notes.noteOn (0, 38, 90).endOfTrack (480);
    // The tempo is 60,000,000 divided by the microseconds per quarter, so 625000 gives 96. Only
    // tempos at tick 0 count, and the first usable one wins: 0 microseconds is passed over for the
    // next. 600 and 20 BPM lie outside the range and leave 0.0, which stands for no tempo.
    const Case cases[] = {
        {"none", {track ([] (auto&) {})}, 0.0},
        {"500000 us is 120", {track ([] (auto& t) { t.tempo (0, 500000); })}, 120.0},
        {"the first at the start", {track ([] (auto& t) { t.tempo (0, 600000).tempo (0, 500000); })}, 100.0},
        {"a later one only", {track ([] (auto& t) { t.noteOn (0, 42, 80).tempo (480, 500000); })}, 0.0},
        {"0 us, then 96 BPM", {track ([] (auto& t) { t.tempo (0, 0).tempo (0, 625000); })}, 96.0},
        {"600 BPM is none", {track ([] (auto& t) { t.tempo (0, 100000); })}, 0.0},
        {"20 BPM is none", {track ([] (auto& t) { t.tempo (0, 3000000); })}, 0.0},
        {"two bytes long", {track ([] (auto& t) { t.meta (0, 0x51, std::string ("\x07\xa1", 2)); })}, 0.0},
        {"in the second track", {notes, track ([] (auto& t) { t.tempo (0, 750000); })}, 80.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (parsed (MidiFileBytes{1, 480, 6, {}, c.tracks, {}}.bytes()).tempoBpm, c.bpm, 1.0e-9) << c.what;
}

TEST (ReadMidiFile, EventsOfTracksAndTheirDamage)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Events events;
    };
    TrackBytes running;
    // The second event has no status byte of its own: after its delta of 0 come 0x26 and 0x64,
    // which reuse 0x90.
    running.raw ({0x00, 0x90, 0x24, 0x64, 0x00, 0x26, 0x64});
    TrackBytes program;
    // Program change and channel pressure carry one data byte, so the second is reported as 0.
    // Reading two would swallow the following delta and shift everything after it.
    program.raw ({0x00, 0xC0, 0x05, 0x00, 0x07, 0x10, 0xD1, 0x40});
    TrackBytes noStatus;
    // The first event has no status to inherit. It is kept with status 0 and two data bytes, which
    // leaves the reader in step for the 0x99 event after it.
    noStatus.raw ({0x00, 0x24, 0x64, 0x00, 0x99, 0x26, 0x50});
    TrackBytes first, second;
    // Ticks count from the start of each track, so the merge has to order 0, 0, 5 and 10 across
    // both. At tick 0 the first track's note-on stays ahead of the second track's note-off.
    first.noteOn (0, 36, 100).noteOn (10, 38, 90).endOfTrack (0);
    second.noteOff (0, 36).noteOn (5, 42, 70).endOfTrack (0);
    TrackBytes cut;
    // The last event lacks its velocity byte, so it is dropped while the two whole notes before it
    // stay.
    cut.noteOn (0, 36, 100).noteOn (120, 38, 100).raw ({0x10, 0x99, 0x2A});
    TrackBytes cutInDelta;
    // 0x81 has its continuation bit set, so the delta needs another byte that is not there.
    cutInDelta.noteOn (0, 36, 100).raw ({0x81});
    TrackBytes fiveByteDelta;
    fiveByteDelta.noteOn (0, 36, 100).raw (quantity (5, 5)).raw ({0x99, 0x26, 0x64});
    TrackBytes longDeltas;
    longDeltas.raw (quantity (7, 300)).raw ({0x99, 0x26, 0x64});
    // Each byte adds seven bits, so the leading 1 ends up at bit 35 and is lost in 32 bits. The 5
    // remains, which puts the note at 7 + 5 = 12.
    longDeltas.raw ({0x81, 0x80, 0x80, 0x80, 0x80, 0x05}).raw ({0x99, 0x2A, 0x64}); // (1 << 35) + 5
    TrackBytes longSysexLength;
    longSysexLength.noteOn (0, 36, 100).delta (0).raw ({0xF0}).raw (quantity (2, 6)).raw ("ab").noteOn (1, 38, 90);
    TrackBytes fourByteDelta;
    // This is the largest value four bytes can hold, 4 times 7 bits all set.
    fourByteDelta.raw (quantity (0x0FFFFFFF)).raw ({0x99, 0x26, 0x64});
    TrackBytes sysexKeepsStatus;
    sysexKeepsStatus.noteOn (0, 36, 100).sysex (0, "abc").raw ({0x00, 0x26, 0x50});
    TrackBytes metaKeepsStatus;
    // The note after the track name still uses 0x99. The tempo event adds its delta of 3 although
    // it is no entry in the event list, so the 0xF2 message lands on tick 3.
    metaKeepsStatus.noteOn (0, 36, 100)
        .trackName (0, "x")
        .raw ({0x00, 0x26, 0x50})
        .tempo (3, 400000)
        .raw ({0x00, 0xF2, 0x01, 0x02});
    TrackBytes sysexPastEnd;
    // The sysex claims 1000 bytes and so takes in the four that follow, which look like a note but
    // must not become one.
    sysexPastEnd.noteOn (0, 36, 100)
        .delta (0)
        .raw ({0xF0})
        .raw (quantity (1000))
        .raw ({0x00, 0x99, 0x26, 0x64});
    TrackBytes metaTypeCut;
    metaTypeCut.noteOn (0, 36, 100).delta (0).raw ({0xFF});
    TrackBytes extraAfterTrack;
    extraAfterTrack.noteOn (0, 36, 100);

    // The header announces three tracks and the file holds two. The two are read as usual.
    auto threeAnnounced = MidiFileBytes{1, 480, 6, 3, {first, second}, {}}.bytes();
    // The written length runs far past the end of the file, so the track ends where the bytes do
    // and reads the same as the plain cut track.
    auto lengthPastEnd = MidiFileBytes{0, 480, 6, {}, {cut}, {0x7FFFFFFFu}}.bytes();
    // A header length of 12 puts the first track 6 bytes later than usual, so the reader has to
    // follow the stored length.
    auto longHeader = MidiFileBytes{0, 480, 12, {}, {running}, {}}.bytes();
    auto formatTwo = MidiFileBytes{2, 480, 6, {}, {first, second}, {}}.bytes();
    // Three bytes are too few for the 8 of a track header, and the file reads as if they were not
    // there.
    auto trailingBytes = oneTrack (extraAfterTrack) + "MTr";

    const Events merged{{0, 0x99, 36, 100}, {0, 0x89, 36, 0}, {5, 0x99, 42, 70}, {10, 0x99, 38, 90}};
    const Case cases[] = {
        {"running status", oneTrack (running), {{0, 0x90, 0x24, 0x64}, {0, 0x90, 0x26, 0x64}}},
        {"one data byte under running status",
         oneTrack (program),
         {{0, 0xC0, 5, 0}, {0, 0xC0, 7, 0}, {16, 0xD1, 0x40, 0}}},
        {"data byte before any status", oneTrack (noStatus), {{0, 0x00, 0x24, 0x64}, {0, 0x99, 0x26, 0x50}}},
        {"two tracks merged in track order", MidiFileBytes{1, 480, 6, {}, {first, second}, {}}.bytes(),
         merged},
        {"format 2 merged like format 1", formatTwo, merged},
        {"third announced track missing", threeAnnounced, merged},
        {"track cut inside an event", oneTrack (cut), {{0, 0x99, 36, 100}, {120, 0x99, 38, 100}}},
        {"track cut inside a delta", oneTrack (cutInDelta), {{0, 0x99, 36, 100}}},
        {"length past the end clipped", lengthPastEnd, {{0, 0x99, 36, 100}, {120, 0x99, 38, 100}}},
        {"5-byte quantity is read", oneTrack (fiveByteDelta), {{0, 0x99, 36, 100}, {5, 0x99, 0x26, 0x64}}},
        {"300-byte quantity is read; groups past 32 bits wrap away",
         oneTrack (longDeltas),
         {{7, 0x99, 0x26, 0x64}, {12, 0x99, 0x2A, 0x64}}},
        {"6-byte sysex length is read", oneTrack (longSysexLength), {{0, 0x99, 36, 100}, {1, 0x99, 38, 90}}},
        {"4-byte quantity is read", oneTrack (fourByteDelta), {{0x0FFFFFFF, 0x99, 0x26, 0x64}}},
        {"sysex keeps running status",
         oneTrack (sysexKeepsStatus),
         {{0, 0x99, 36, 100}, {0, 0x99, 0x26, 0x50}}},
        {"meta keeps running status; F2 takes two bytes",
         oneTrack (metaKeepsStatus),
         {{0, 0x99, 36, 100}, {0, 0x99, 0x26, 0x50}, {3, 0xF2, 1, 2}}},
        {"sysex longer than the track", oneTrack (sysexPastEnd), {{0, 0x99, 36, 100}}},
        {"meta type past the end", oneTrack (metaTypeCut), {{0, 0x99, 36, 100}}},
        {"longer header skipped", longHeader, {{0, 0x90, 0x24, 0x64}, {0, 0x90, 0x26, 0x64}}},
        {"fewer than 8 bytes after the last track", trailingBytes, {{0, 0x99, 36, 100}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parsed (c.bytes).events, c.events) << c.what;
}

// A track length shorter than the track puts the next header inside the track's own bytes.
TEST (ReadMidiFile, ShortTrackLengthMeetsNoHeader)
{
    TrackBytes first, second;
    // The note takes four bytes: delta, status, note and velocity. A length of 4 therefore ends
    // the track there, and the next header is looked for in the end-of-track event, where no MTrk
    // tag stands.
    first.noteOn (0, 36, 100).endOfTrack (0);
    second.noteOn (0, 38, 100).endOfTrack (0);
    EXPECT_EQ (problemOf (MidiFileBytes{1, 480, 6, {}, {first, second}, {4u}}.bytes()), "bad track header");
}

// A suite of its own is needed because GoogleTest does not allow TEST and TEST_F in the same
// suite, and only the tests on disk need the isolated folder.
class ReadMidiFileFromDisk : public test::IsolatedTest
{
};

TEST_F (ReadMidiFileFromDisk, ReadsPlainFilesAndKitEntriesAndNamesThePath)
{
    TrackBytes track;
    track.noteOn (0, 36, 100).endOfTrack (480);
    const auto bytes = oneTrack (track);
    const auto plain = env.root().getChildFile ("Beat 1.mid").getFullPathName().toStdString();
    ASSERT_TRUE (sampler::writeBytesToFile (plain, bytes));

    sampler::KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    // An entry is read through the kit file's path, a slash and this name, so the Rock groove is
    // found at "Kit.hkit/grooves/Rock/Beat.mid".
    writer.addEntry ("grooves/Rock/Beat.mid", bytes);
    writer.addEntry ("grooves/broken.mid", "MThd");
    const auto hkit = env.root().getChildFile ("Kit.hkit").getFullPathName().toStdString();
    ASSERT_TRUE (sampler::writeBytesToFile (hkit, writer.toKitFile()));

    for (const auto& path : {plain, hkit + "/grooves/Rock/Beat.mid"})
    {
        std::string error;
        const auto data = readMidiFile (path, &error);
        ASSERT_TRUE (data.has_value()) << path << " " << error;
        EXPECT_EQ (data->events, (Events{{0, 0x99, 36, 100}}));
        EXPECT_EQ (data->endTick, 480u);
    }

    struct Case
    {
        std::string path, error;
    };
    const auto missing = env.root().getChildFile ("none.mid").getFullPathName().toStdString();
    // Each problem starts with the full path that was asked for, the part inside the kit file
    // included. A missing entry and a damaged one give different texts.
    const Case cases[] = {
        {missing, missing + ": cannot open"},
        {hkit + "/grooves/broken.mid", hkit + "/grooves/broken.mid: not a standard MIDI file"},
        {hkit + "/grooves/none.mid", hkit + "/grooves/none.mid: not in the kit file"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (readMidiFile (c.path, &error).has_value());
        EXPECT_EQ (error, c.error);
        // The error pointer may be null, and the read then fails in the same way without a text.
        EXPECT_FALSE (readMidiFile (c.path, nullptr).has_value());
    }
}

TEST (ReadMidiFile, EveryExampleFileReadsOrFailsCleanly)
{
    for (const auto& [name, bytes] : testing::exampleMidiFiles())
    {
        // Every cut of every example: no crash, and a result or one of the reader's problems.
        for (std::size_t n = 0; n <= bytes.size(); ++n)
        {
            std::string error;
            // The cut runs from no bytes up to and including the whole file. Cuts inside the
            // header have to be refused, while later ones may still give the events read so far.
            const auto result = parseMidiFile (std::string_view (bytes).substr (0, n), &error);
            if (!result.has_value())
            {
                // An empty text fails here as well, so a refusal always has to name its problem.
                EXPECT_TRUE (error == "not a standard MIDI file" || error == "SMPTE time is not supported" ||
                             error == "bad track header")
                    << name << " cut at " << n << ": " << error;
            }
        }
    }
}
} // namespace
} // namespace halvek::drums
