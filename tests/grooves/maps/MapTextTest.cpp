// The map text: parsing against a kit with a fallback mapping, building entries and writing.
#include "MapKitFixture.h"

#include "grooves/maps/DrumMapState.h"

#include <gtest/gtest.h>

namespace halvek::drums::test
{
namespace
{
using Items = std::vector<TriggerNotes>;

// Checks the steps between map text and map entries against one kit of four triggers with two
// mappings. parseMapText turns text into notes by trigger index and adds notes from the chosen
// mapping, buildMapEntries makes one entry per trigger in kit order, and writeMapText turns
// entries back into lines. DrumMapState::normalize is checked apart from these, on entries made by
// hand.
const auto kit =
    mapKit ({"kick_main", "snare_main", "tom_1", "ride_main"},
            {{"Kiru Vazez", {{"kick_main", {36, 35}}, {"snare_main", {38, 40}}, {"tom_1", {48, 38}}}},
             {"Shared", {{"kick_main", {36}}, {"tom_1", {36, 200, -1, 47, 45}}}}});

TEST (MapText, ParsesLinesAgainstTheKit)
{
    struct Case
    {
        const char* what;
        std::string text;
        int fallback;
        Items items;
    };
    // Triggers named in the text come first, then the fallback adds the others in kit order. With
    // tom_1=38 and mapping 0, snare_main loses 38 and keeps 40, and a dash keeps its trigger out
    // of the fallback altogether. Fallback entries may share a note with each other. In mapping 1,
    // tom_1 skips 200 and -1 before two notes are taken, which leaves 36 and 47. A known id
    // without "=" still yields an item with no notes.
    const Case cases[] = {
        {"empty, no fallback", "", -1, {}},
        {"empty, fallback", "", 0, {{0, {36, 35}}, {1, {38, 40}}, {2, {48, 38}}}},
        {"fallback index out of range", "", 7, {}},
        {"first line for a trigger wins", "kick_main=36\nkick_main=35\n", -1, {{0, {36}}}},
        {"blanks trimmed, third note dropped", "  kick_main \t=  36 , 38\t, 40 \n", -1, {{0, {36, 38}}}},
        {"dash names the trigger with no notes",
         "snare_main=-\n",
         0,
         {{1, {}}, {0, {36, 35}}, {2, {48, 38}}}},
        {"bad tokens skipped", "tom_1=128,-1,x7,7\n", -1, {{2, {7}}}},
        {"blank and empty tokens skipped", "tom_1= ,,9\n", -1, {{2, {9}}}},
        {"long digit runs are above 127", "tom_1=99999999999999999999,0036\n", -1, {{2, {36}}}},
        {"unknown keys and lines without = ignored", "hat=1\nnothing\nride_main\n", -1, {{3, {}}}},
        {"key is case sensitive", "Kick_Main=36\n", -1, {}},
        {"text note kept out of the fallback", "tom_1=38\n", 0, {{2, {38}}, {0, {36, 35}}, {1, {40}}}},
        {"fallback entries share notes; out-of-range skipped", "", 1, {{0, {36}}, {2, {36, 47}}}},
        {"same note twice on a line", "kick_main=36,36", -1, {{0, {36, 36}}}},
        {"CR LF and lone CR",
         "kick_main=36\r\nsnare_main=38\rtom_1=48",
         -1,
         {{0, {36}}, {1, {38}}, {2, {48}}}},
        {"empty lines match nothing", "\n\nkick_main=36\n\n", -1, {{0, {36}}}},
        {"only the first = splits", "kick_main=36=38", -1, {{0, {}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseMapText (kit, c.fallback, c.text), c.items) << c.what;
}

TEST (MapText, BuildsOneEntryPerTriggerAndWritesIt)
{
    // Here the later item for a trigger wins, so tom_1 ends with 41 and 42, unlike the text, where
    // the first line wins. Index 9 lies past the four triggers and is dropped.
    const auto entries = buildMapEntries (kit, {{2, {40}}, {1, {}}, {9, {1}}, {0, {36, 35}}, {2, {41, 42}}});
    const std::vector<MapEntry> expected{
        {"kick_main", 36, 35}, {"snare_main", -1, -1}, {"tom_1", 41, 42}, {"ride_main", -1, -1}};
    EXPECT_EQ (entries, expected);
    EXPECT_EQ (writeMapText (entries), "kick_main=36,35\nsnare_main=-\ntom_1=41,42\nride_main=-\n");

    struct Case
    {
        MapEntry entry;
        const char* text;
    };
    // A lone second note is written as the only one, so its place is lost in the text, and a dash
    // stands for no notes at all.
    const Case cases[] = {
        {{"a", -1, 40}, "a=40\n"},
        {{"a", 36, 38}, "a=36,38\n"},
        {{"a", -1, -1}, "a=-\n"},
        {{"a", 7, -1}, "a=7\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (writeMapText ({c.entry}), c.text);
    EXPECT_EQ (writeMapText ({}), "");
}

TEST (MapText, NormalizeKeepsValidEntriesAndDropsTheRest)
{
    const std::vector<MapEntry> valid{
        {"kick_main", 36, -1}, {"snare_main", -1, 40}, {"tom_1", 48, 47}, {"ride_main", -1, -1}};
    const std::vector<MapEntry> shifted{
        {"kick_main", 36, -1}, {"snare_main", 40, -1}, {"tom_1", 48, 47}, {"ride_main", -1, -1}};
    EXPECT_EQ (DrumMapState::normalize (kit, valid), shifted); // a lone second note becomes the first
    // 300 is out of range, so 36 moves up to the first note. "other" is not in the kit and goes,
    // while snare_main and ride_main are added without notes.
    const std::vector<MapEntry> wild{{"kick_main", 300, 36}, {"other", 1, 2}, {"tom_1", -5, -1}};
    const std::vector<MapEntry> cleaned{
        {"kick_main", 36, -1}, {"snare_main", -1, -1}, {"tom_1", -1, -1}, {"ride_main", -1, -1}};
    EXPECT_EQ (DrumMapState::normalize (kit, wild), cleaned);
    // Normalizing entries that are already normal changes nothing.
    EXPECT_EQ (DrumMapState::normalize (kit, shifted), shifted);
}
} // namespace
} // namespace halvek::drums::test
