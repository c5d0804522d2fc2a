// Building grooves: note translation between maps, loop lengths on beat boundaries, wrapping,
// ordering, the tempo in a file name and the bounds of the session copy.
#include "grooves/loading/BuildGroove.h"
#include "grooves/loading/GrooveLoader.h"
#include "grooves/testing/MidiBytes.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using testing::MidiFileBytes;
using testing::TrackBytes;
using Events = std::vector<GroovePattern::Event>;

// Maps each note to itself, so that no event is dropped and the loop cases depend on timing alone.
NoteTranslation identity()
{
    NoteTranslation table;
    for (int n = 0; n < 128; ++n)
        table[(std::size_t)n] = n;
    return table;
}

// The second field stays 4 in each case; the beat length follows from the time base and the
// denominator, as 480 * 4 / 8 = 240 ticks.
MidiFileData file (std::int32_t tpq, std::int32_t denominator, std::uint64_t endTick,
                   std::vector<MidiFileEvent> events)
{
    return {tpq, 4, denominator, endTick, std::move (events)};
}

TEST (BuildGroove, TranslatesNotesThroughTheTriggers)
{
    // Source: kick 35 and 36, snare 38; current: kick 24 and 25, snare unlisted, tom 45.
    const auto table =
        noteTranslation ({{0, {35, 36}}, {1, {38}}, {2, {47}}}, {{0, {24, 25}}, {2, {}}, {3, {45}}});
    EXPECT_EQ (table[35], 24);
    EXPECT_EQ (table[36], 24);
    EXPECT_EQ (table[38], -1);
    EXPECT_EQ (table[47], -1);
    EXPECT_EQ (table[60], -1);

    const auto groove = buildGrooveFrom (
        file (
            480, 4, 1920,
            {{0, 0x99, 36, 100}, {0, 0xB9, 4, 64}, {10, 0xE9, 0, 64}, {20, 0x99, 38, 90}, {30, 0x89, 35, 0}}),
        table, "Beat");
    // The controller and pitch bend events are gone, and so is note 38, which has no target. The
    // note-off is translated like the note-on, or the note would never end.
    EXPECT_EQ (groove.events, (Events{{0, 0x99, 24, 100}, {30, 0x89, 24, 0}}));
    EXPECT_EQ (groove.name, "Beat");
}

TEST (BuildGroove, LoopLengthAndWrapping)
{
    struct Case
    {
        const char* what;
        MidiFileData data;
        std::uint64_t loop;
        Events events;
    };
    // Without a usable end tick the loop ends at the first beat after the last note-on: 1000 gives
    // 1440, and 960, already on a beat, also gives 1440 so that the note stays inside. Events past
    // the end wrap, 1500 - 1440 = 60, and are sorted again. In the last case 1 * 4 / 64 would be 0
    // in whole ticks, so a beat is at least one tick and the loop is 6.
    const Case cases[] = {
        {"no end tick: the beat after the last note-on",
         file (480, 4, 0, {{1000, 0x99, 36, 100}, {1500, 0x89, 36, 0}}),
         1440,
         {{60, 0x89, 36, 0}, {1000, 0x99, 36, 100}}},
        {"6/8: beats of 240 ticks, the end tick kept",
         file (480, 8, 2880, {{2700, 0x99, 36, 100}}),
         2880,
         {{2700, 0x99, 36, 100}}},
        {"end tick equal to the last note-on is not used",
         file (480, 4, 960, {{960, 0x99, 36, 100}}),
         1440,
         {{960, 0x99, 36, 100}}},
        {"end tick off the beat is not used",
         file (480, 4, 1000, {{10, 0x99, 36, 100}}),
         480,
         {{10, 0x99, 36, 100}}},
        {"nothing at all: one beat", file (96, 4, 0, {}), 96, {}},
        {"velocity 0 is a note-off, before a note-on at its tick",
         file (480, 4, 1920, {{480, 0x99, 38, 90}, {480, 0x99, 36, 0}}),
         1920,
         {{480, 0x89, 36, 0}, {480, 0x99, 38, 90}}},
        {"tiny time base", file (1, 64, 0, {{5, 0x90, 36, 1}}), 6, {{5, 0x90, 36, 1}}},
    };
    for (const auto& c : cases)
    {
        const auto groove = buildGrooveFrom (c.data, identity(), "g");
        EXPECT_EQ (groove.lengthTicks, c.loop) << c.what;
        EXPECT_EQ (groove.events, c.events) << c.what;
    }
}

TEST (BuildGroove, TempoFromTheName)
{
    // The number must stand directly before "bpm", in either case and with a space allowed
    // between. Only the last path part is searched, the first match wins, and 0 means no tempo.
    const std::pair<const char*, float> cases[] = {
        {"Rock/Beat 1 120bpm.mid", 120.0f},
        {"98.5bpm.mid", 98.5f},
        {"Beat 120 BPM.mid", 120.0f},
        {"bpm120.mid", 0.0f},
        {"Beat.mid", 0.0f},
        {"Fast/Beat bpm.mid", 0.0f},
        {"Slow 70bpm.mid", 70.0f},
        {"a 90bpm/b.mid", 0.0f},
        {"x100bpm 80bpm.mid", 100.0f},
    };
    for (const auto& [id, tempo] : cases)
        EXPECT_FLOAT_EQ (grooveTempoFromName (id), tempo) << id;
}

TEST (GrooveCopy, DecodesOnlyCopiesOfTheIdWithinBounds)
{
    const std::string bytes = "MThd\x01\x02";
    const auto encoded = GrooveLoader::encodeCopy ("Rock/a.mid", bytes);
    EXPECT_EQ (GrooveLoader::decodeCopy (encoded, "Rock/a.mid"), bytes);

    // An encoded copy is the id, a line break, then the byte count, a dot and the data. This keeps
    // the part after the line break so that the cases can change the count.
    const auto body = encoded.substr (encoded.find ('\n') + 1);
    // A count must be positive or zero, within the limit and matched by the data. 1048577 is one
    // byte over 1 MiB, and its 1400000 characters of 6 bits would be enough to fill it, so only
    // the limit can refuse it.
    const std::pair<std::string, std::string> refused[] = {
        {encoded, "Rock/b.mid"},
        {encoded, ""},
        {"Rock/a.mid", "Rock/a.mid"},
        {"Rock/a.mid\n4000000000." + body.substr (body.find ('.') + 1), "Rock/a.mid"},
        {"Rock/a.mid\n1048577." + std::string (1400000, 'A'), "Rock/a.mid"},
        {"Rock/a.mid\n100." + body.substr (body.find ('.') + 1), "Rock/a.mid"},
        {"Rock/a.mid\n-6." + body.substr (body.find ('.') + 1), "Rock/a.mid"},
        {"Rock/a.mid\nabc", "Rock/a.mid"},
    };
    for (const auto& [data, id] : refused)
        EXPECT_FALSE (GrooveLoader::decodeCopy (data, id).has_value()) << data.substr (0, 40);
    // A count of 0 is a valid copy of an empty groove: an empty string, not a refusal.
    EXPECT_EQ (GrooveLoader::decodeCopy ("x\n0.", "x"), std::string());
}
} // namespace
} // namespace halvek::drums
