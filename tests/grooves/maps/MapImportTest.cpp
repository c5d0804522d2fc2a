// Importing ".hmap" JSON and ".nka" map files against the loaded kit.
#include "MapKitFixture.h"

#include "grooves/maps/DrumMapState.h"
#include "grooves/maps/MapImport.h"
#include "grooves/testing/MapFiles.h"
#include "kit/text/JsonKeys.h"
#include "tests/support/OddFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::test
{
namespace
{
using testing::hmapJson;
using testing::nkaText;

// Writes small map files under env.root(), reads them back through DrumMapState::readMapFile and
// checks the DrumMap that comes out, or that none does. The state gets its kit, hihatCC and
// invertCC through the fixture's lambdas, so a test changes the kit by assigning loaded before it
// reads. JSON files give notes by trigger id, while .nka files hold bare integers whose count
// selects the layout. Entries are expected in the kit's trigger order, with -1 where a trigger has
// no note.
class MapImport : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        state.kitHost = [this] { return loaded; };
        // NkaPerTrigger expects this 7 and the true below in its map. The 7 differs from the 4
        // that a JSON map without hihatCC gets, so the two sources cannot be confused.
        state.hihatCC = [] { return 7; };
        state.invertCC = [] { return true; };
    }

    std::optional<DrumMap> read (const std::string& fileName, const std::string& text)
    {
        const auto file = env.root().getChildFile (fileName);
        file.replaceWithText (text);
        return state.readMapFile (file);
    }

    DrumMapState state;
    // snare_main has no notes in the mapping, so the fallback cannot fill it. kick_main and tom_1
    // share 36, which lets a file note for one take away the other's default.
    std::shared_ptr<const MapKit> loaded = sharedKit (mapKit (
        {"kick_main", "snare_main", "tom_1"}, {{"Kiru Vazez", {{"kick_main", {36}}, {"tom_1", {36, 48}}}}}));
};

TEST_F (MapImport, JsonNoteValues)
{
    struct Case
    {
        const char* value;
        std::pair<int, int> snare;
    };
    // Numbers and numeric texts lose their fraction, so 127.9 gives 127 and ".5" gives 0, while
    // 128, -5 and "1.2.3" give no note. An array fills two notes at most, and an element that is
    // no note is passed over: [[36], 38] puts 38 first.
    const Case cases[] = {
        {"36", {36, -1}},         {"\"36\"", {36, -1}},     {"[36, \"38\", 40]", {36, 38}},
        {"-5", {-1, -1}},         {"\"3a\"", {-1, -1}},     {"128", {-1, -1}},
        {"127.9", {127, -1}},     {"\" 36.7 \"", {36, -1}}, {"\".\"", {-1, -1}},
        {"\".5\"", {0, -1}},      {"0.5", {0, -1}},         {"\"5.\"", {5, -1}},
        {"\"1.2.3\"", {-1, -1}},  {"[]", {-1, -1}},         {"null", {-1, -1}},
        {"[[36], 38]", {38, -1}},
    };
    for (const auto& c : cases)
    {
        const auto map = read ("m.hmap", hmapJson ("M", {{"snare_main", c.value}}));
        ASSERT_TRUE (map.has_value()) << c.value;
        // entries[1] is snare_main, the kit's second trigger. Its missing default means a refused
        // value shows up as -1 instead of being hidden by a fallback note.
        EXPECT_EQ (std::make_pair (map->entries[1].note1, map->entries[1].note2), c.snare) << c.value;
    }
}

TEST_F (MapImport, JsonFileFields)
{
    const auto map = read ("m.hmap", hmapJson ("Mine", {{"cowbell", "56"}, {"tom_1", "36"}}, 200, true));
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->name, "Mine");
    // The file's 200 is clamped to the top of the controller range, just as -3 below becomes 0.
    EXPECT_EQ (map->hihatCC, 127);
    EXPECT_TRUE (map->invertCC);
    EXPECT_EQ (map->unknownIds, (std::vector<std::string>{"cowbell"}));
    // kick_main takes its free default note; tom_1's 36 from the file keeps it out of the fallback.
    EXPECT_EQ (map->entries,
               (std::vector<MapEntry>{{"kick_main", -1, -1}, {"snare_main", -1, -1}, {"tom_1", 36, -1}}));

    EXPECT_EQ (read ("m.hmap", hmapJson ("M", {}, -3))->hihatCC, 0);
    EXPECT_EQ (read ("m.hmap", "{\"format\":\"halvek-drum-map\",\"notes\":{}}")->hihatCC, 4);
    // Texts are read for their integer values too.
    const auto ccOf = [&] (const char* value)
    {
        return read ("m.hmap",
                     std::string ("{\"format\":\"halvek-drum-map\",\"notes\":{},\"hihatCC\":") + value + "}")
            ->hihatCC;
    };
    EXPECT_EQ (ccOf ("\"10\""), 10);
    EXPECT_EQ (ccOf ("\"200\""), 127);
    EXPECT_EQ (ccOf ("\" 11 \""), 11);
    // A text without a number gives 0, not the 4 used when the key is absent.
    EXPECT_EQ (ccOf ("\"pedal\""), 0);
    EXPECT_EQ (ccOf ("64.9"), 64);
    EXPECT_TRUE (read ("m.hmap", hmapJson ("M", {}, 4, false, "\"1\"")).has_value());
    EXPECT_TRUE (read ("m.json", hmapJson ("M", {}, 4, false, "")).has_value());

    struct Refused
    {
        const char* what;
        std::string text;
    };
    // The version is compared by value whether it is a number or a text, so "1" reads above while
    // "2" and 1.5e1, which is 15, are refused.
    const Refused refused[] = {
        {"version 2", hmapJson ("M", {}, 4, false, "2")},
        {"version 2 as a text", hmapJson ("M", {}, 4, false, "\"2\"")},
        {"version 1.5e1", hmapJson ("M", {}, 4, false, "1.5e1")},
        {"other format", "{\"format\":\"x\",\"notes\":{}}"},
        {"notes not an object", "{\"format\":\"halvek-drum-map\",\"notes\":[]}"},
        {"not JSON", "{\"format\":"},
        {"empty", ""},
    };
    for (const auto& r : refused)
        EXPECT_FALSE (read ("m.hmap", r.text).has_value()) << r.what;
    EXPECT_FALSE (state.readMapFile (env.root().getChildFile ("none.hmap")).has_value());
    // With no kit loaded there are no triggers to build entries for, so even a well-formed file
    // gives no map.
    loaded = nullptr;
    EXPECT_FALSE (read ("m.hmap", hmapJson ("M", {})).has_value());
}

TEST_F (MapImport, SpecialFilesAreRefusedAtOnce)
{
    // A FIFO hung the import, /dev/zero aborted it, a sparse file was read whole.
    for (const auto& [what, make] : halvek::test::specialFiles())
        for (const char* name : {"special.hmap", "special.nka"})
        {
            const auto file = env.root().getChildFile (name);
            // Both names are used again for each kind of special file, so the previous one has to
            // go before make creates the next.
            file.deleteFile();
            ASSERT_TRUE (make (file)) << what;
            EXPECT_FALSE (state.readMapFile (file).has_value()) << what << " " << name;
        }
}

TEST_F (MapImport, MoreKeysThanAnyMapAreRefusedBeforeParsing)
{
    // 60,000 unknown keys took nearly ten seconds; a map with the most keys still reads.
    const auto withKeys = [] (std::size_t n)
    {
        std::vector<std::pair<std::string, std::string>> notes;
        // None of the ids x0, x1 and so on is a trigger of the kit, so each key that is read adds
        // one to unknownIds and the size check below counts them all.
        for (std::size_t i = 0; i < n; ++i)
            notes.push_back ({"x" + std::to_string (i), "36"});
        return hmapJson ("Many", notes);
    };
    const auto most = read ("most.hmap", withKeys (sampler::maxJsonKeysPerObject));
    ASSERT_TRUE (most.has_value());
    EXPECT_EQ (most->unknownIds.size(), sampler::maxJsonKeysPerObject);
    EXPECT_FALSE (read ("more.hmap", withKeys (sampler::maxJsonKeysPerObject + 1)).has_value());
    EXPECT_FALSE (read ("crowd.hmap", withKeys (60000)).has_value());
}

TEST_F (MapImport, NkaPerTrigger)
{
    // Six integers for three triggers are three first notes followed by three second notes:
    // kick_main gets 36 and 40, snare_main 36 and -1, tom_1 200 and 41. 200 is out of range and
    // becomes -1, and the 41 stays in second place. Two triggers may share 36. The name comes from
    // the file name, not from the "pads" in the text.
    const auto map = read ("Pads.NKA", nkaText ("pads", {36, 36, 200, 40, -1, 41}));
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->entries,
               (std::vector<MapEntry>{{"kick_main", 36, 40}, {"snare_main", 36, -1}, {"tom_1", -1, 41}}));
    EXPECT_EQ (map->name, "Pads");
    EXPECT_EQ (map->hihatCC, 7);
    EXPECT_TRUE (map->invertCC);

    struct Refused
    {
        const char* what;
        std::string text;
    };
    const Refused refused[] = {
        {"no % line", "36\n36\n1\n1\n2\n2\n"},
        {"a letter", "%p\n36\n36\n1\n1\n2\nx2\n"},
        {"a count of no layout", nkaText ("p", {1, 2, 3})},
        {"nothing", "\n  \n"},
    };
    for (const auto& r : refused)
        EXPECT_FALSE (read ("p.nka", r.text).has_value()) << r.what;
}

TEST_F (MapImport, NkaIntegersBeyondThirtyTwoBitsAreOutOfRange)
{
    const auto integers = readNkaIntegers ("%p\n4294967332\n-2147483648\n2147483647\n-4294967296\n 7 \n");
    ASSERT_TRUE (integers.has_value());
    // Values that do not fit 32 bits become -1, while both ends of the 32-bit range are kept as
    // they are. Blanks around a number are dropped.
    EXPECT_EQ (*integers, (std::vector<std::int32_t>{-1, INT32_MIN, INT32_MAX, -1, 7}));
    // 4294967332 would wrap to 36 in 32 bits: it must assign nothing.
    const auto map = read ("p.nka", nkaText ("p", {4294967332LL, 38, 39, 40, 41, 42}));
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->entries[0].note1, -1);
}

TEST_F (MapImport, NkaTableAFeedsSharedRowsAndReservesPads)
{
    loaded = sharedKit (mapKit ({"kick_main", "xhat_open_1", "tom_1", "crash_l1_hit"},
                                {{"Kiru Vazez", {{"tom_1", {60, 61}}, {"crash_l1_hit", {62, 49}}}}}));
    // With 98 integers, row r has its notes at 2r and 2r + 1, so row 27 is at 54 and 55 and row 47
    // starts at 94. The -1 fill leaves all other rows without notes.
    std::vector<std::int64_t> integers (98, -1);
    integers[0] = 36; // kick_main
    integers[1] = 35;
    integers[54] = 60; // row 27 xhat_open_1
    integers[55] = 61;
    integers[56] = 62; // row 28 xhat_open_1
    integers[57] = 63;
    integers[4] = 38;  // row 2 snare_main: the kit lacks it
    integers[94] = 49; // row 47: empty id, its note reserved
    const auto map = read ("a.nka", nkaText ("a", integers));
    ASSERT_TRUE (map.has_value());
    // Rows 27 and 28 both feed xhat_open_1, which keeps the first note of each, 60 and 62. The 61
    // is in no entry but still counts as used, so tom_1 cannot fall back to 60 or 61, nor
    // crash_l1_hit to 62 or 49.
    EXPECT_EQ (
        map->entries,
        (std::vector<MapEntry>{
            {"kick_main", 36, 35}, {"xhat_open_1", 60, 62}, {"tom_1", -1, -1}, {"crash_l1_hit", -1, -1}}));
    EXPECT_EQ (map->unknownIds, (std::vector<std::string>{"Snare Hit", "China Right"}));
}

TEST_F (MapImport, NkaTableB)
{
    loaded = sharedKit (mapKit ({"tom_4", "hihat_cc_edge", "kick_main"}, {}));
    // With 127 integers, row r has its first note at r and its second at 53 + r, so row 7 uses 7
    // and 60 and row 3 uses 3 and 56.
    std::vector<std::int64_t> integers (127, -1);
    integers[7] = 41;      // row 7 tom_4, first note
    integers[53 + 7] = 43; // its second
    integers[52] = 4;      // row 52 hihat_cc_edge
    integers[110] = 99;    // not used by any row
    integers[3] = 37;      // row 3 snare_no_wires: unknown
    integers[56] = 39;     // its second note
    const auto map = read ("b.nka", nkaText ("b", integers));
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->entries,
               (std::vector<MapEntry>{{"tom_4", 41, 43}, {"hihat_cc_edge", 4, -1}, {"kick_main", -1, -1}}));
    EXPECT_EQ (map->unknownIds, (std::vector<std::string>{"Snare No Wires"}));
}
} // namespace
} // namespace halvek::drums::test
