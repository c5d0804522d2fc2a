// The piece reader: conversions, limits, defaults, id lookups and the exact error texts.
#include "kit/record/DrumRecordReader.h"

#include "kit/record/IndexById.h"

#include "kit/testing/KitJson.h"
#include "tests/kit/record/ThrowsWith.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace halvek::sampler
{
namespace
{
    using testing::errorOf;
    using testing::Json;

    // The order matters because stems store a bus as its index in this list: kick is 0, snare 1,
    // oh 2 and room 3.
    std::vector<KitBus> kitBuses()
    {
        std::vector<KitBus> buses;
        for (const auto* id : { "kick", "snare", "oh", "room" })
            buses.push_back ({ id, id, true, 0.0f });
        return buses;
    }

    // The starting document for nearly all tests here: three stems, the variants std and soft, and
    // two velocity layers of two takes each. Every call builds a new one, so a test may edit its
    // copy freely.
    Json snareJson()
    {
        return testing::pieceJson ("snare", "snare", { { "top", "snare" }, { "oh", "oh" }, { "room", "room" } },
                                   { "std", "soft" }, 2, 2);
    }

    // The buses are passed along because a stem names its bus by id and readPiece must turn that
    // into an index. Errors pass through to the caller.
    Piece read (const Json& json) { return readPiece (json, kitBuses()); }
} // namespace

// Follows one piece from top to bottom. The stem "top" names the bus "snare", which is second in
// kitBuses, so it must come back as bus 1.
TEST (PieceReader, ReadsTheWholeTreeWithStemsRoutedByBusIndex)
{
    const auto piece = read (snareJson());
    EXPECT_EQ (piece.id, "snare");
    EXPECT_EQ (piece.role, PieceRole::snare);
    EXPECT_EQ (piece.velocityCurve, "snare");
    // A qualified id is made from the kit's id and the piece's id, such as "tg.kick". readPiece
    // gets no kit id, so the field stays empty here.
    EXPECT_TRUE (piece.qualifiedId.empty());
    ASSERT_EQ (piece.stems.size(), 3u);
    EXPECT_EQ (piece.stems[0].bus, 1);
    EXPECT_EQ (piece.stems[1].bus, 2);
    EXPECT_EQ (piece.stems[2].bus, 3);
    ASSERT_EQ (piece.variants.size(), 2u);
    // The JSON names the default variant by id; the piece keeps its index in variants.
    EXPECT_EQ (piece.defaultVariant, 0);
    const auto& variant = piece.variants[1];
    EXPECT_EQ (variant.id, "soft");
    // There is one envelope per stem, in stem order, so index 2 belongs to "room". A release of -1
    // is the value left when the JSON gives none.
    ASSERT_EQ (variant.envelopes.size(), 3u);
    EXPECT_EQ (variant.envelopes[2].releaseMs, -1.0f);
    ASSERT_EQ (variant.articulations.size(), 1u);
    const auto& layers = variant.articulations[0].alterations.at (0).layers;
    // Both ends of a layer belong to it: 1 to 63 and 64 to 127 cover the velocities without a gap
    // or an overlap.
    ASSERT_EQ (layers.size(), 2u);
    EXPECT_EQ (layers[0].low, 1);
    EXPECT_EQ (layers[0].high, 63);
    EXPECT_EQ (layers[1].low, 64);
    EXPECT_EQ (layers[1].high, 127);
    ASSERT_EQ (layers[1].robins.size(), 2u);
    const auto& take = layers[1].robins[1];
    ASSERT_EQ (take.files.size(), 3u);
    // Files are stored by stem index, not by stem id. Layer and take numbers in the file names
    // start at 1, so layers[1].robins[1] is v2_r2.
    EXPECT_EQ (take.files[0], "snare/soft/v2_r2_top.wav");
    EXPECT_EQ (take.files[2], "snare/soft/v2_r2_room.wav");
    EXPECT_TRUE (take.generated.is_null());
    EXPECT_FALSE (take.skip);
    ASSERT_EQ (piece.eq.size(), 1u);
    EXPECT_EQ (piece.eq[0].piece[0].type, EqBandType::lowCut);
    EXPECT_EQ (piece.eq[0].piece[3].hz, 8000.0f);
}

// A piece that was never read already has one EQ set but no variant, which the index -1 expresses.
// The bands of a set start at frequencies that depend on their position, 250 Hz for the second and
// 2500 Hz for the third, whereas a band on its own starts as a bell at 1000 Hz.
TEST (PieceReader, DefaultPieceHasOneDefaultEqSetAndNoVariant)
{
    const Piece piece;
    EXPECT_EQ (piece.role, PieceRole::other);
    EXPECT_EQ (piece.defaultVariant, -1);
    ASSERT_EQ (piece.eq.size(), 1u);
    EXPECT_TRUE (piece.eq[0].articulations.empty());
    EXPECT_EQ (piece.eq[0].piece[1].hz, 250.0f);
    EXPECT_EQ (piece.eq[0].piece[2].hz, 2500.0f);
    const EqBand band;
    EXPECT_EQ (band.hz, 1000.0f);
    EXPECT_EQ (band.type, EqBandType::bell);
}

// One row of the value table: edit changes the snare document before it is read, and holds judges
// the resulting piece.
struct ValueCase
{
    const char* what;
    std::function<void (Json&)> edit;
    std::function<bool (const Piece&)> holds;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.what; }

class PieceValues : public ::testing::TestWithParam<ValueCase>
{
};

// Each case starts from a new document, so the rows can't affect one another and their order
// doesn't matter.
TEST_P (PieceValues, AreReadConvertedAndLimited)
{
    auto json = snareJson();
    GetParam().edit (json);
    EXPECT_TRUE (GetParam().holds (read (json))) << GetParam().what;
}

// These helpers return references into the document, so the rows edit it in place. On a non-const
// value nlohmann's operator[] inserts a missing key instead of throwing, so a misspelt key here
// would quietly add to the document rather than fail.
Json& stem0 (Json& j) { return j["stems"][0]; }
Json& take0 (Json& j) { return j["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]; }
Json& layer0 (Json& j) { return j["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]; }

// Values outside a limit move to its nearest end: velocityVolume 1.5 becomes 1, delayMs 12 becomes
// 10 and -3 becomes 0, while trimDb -80 is kept. A boolean converts like a number, true to 1.
// Names match by exact case, so "Kick" gives the role other and "Far" gives fade group 0. Cases
// are named by index because GoogleTest allows only letters, digits and underscores in these
// names, and the descriptions contain spaces; a row added in the middle therefore renames all
// later cases.
INSTANTIATE_TEST_SUITE_P (
    Table, PieceValues,
    ::testing::Values (
        ValueCase { "capital Kick is other", [] (Json& j) { j["type"] = "Kick"; },
                    [] (const Piece& p) { return p.role == PieceRole::other; } },
        ValueCase { "trig", [] (Json& j) { j["type"] = "trig"; }, [] (const Piece& p) { return p.role == PieceRole::trig; } },
        ValueCase { "user", [] (Json& j) { j["type"] = "user"; }, [] (const Piece& p) { return p.role == PieceRole::user; } },
        ValueCase { "velocityVolume 1.5", [] (Json& j) { j["velocityVolume"] = 1.5; },
                    [] (const Piece& p) { return p.velocityVolume == 1.0f; } },
        ValueCase { "velocityVolume -0.2", [] (Json& j) { j["velocityVolume"] = -0.2; },
                    [] (const Piece& p) { return p.velocityVolume == 0.0f; } },
        ValueCase { "velocityVolume true", [] (Json& j) { j["velocityVolume"] = true; },
                    [] (const Piece& p) { return p.velocityVolume == 1.0f; } },
        ValueCase { "velocityVolume absent", [] (Json&) {}, [] (const Piece& p) { return p.velocityVolume == 0.0f; } },
        ValueCase { "trimDb not limited", [] (Json& j) { j["trimDb"] = -80; }, [] (const Piece& p) { return p.trimDb == -80.0f; } },
        ValueCase { "delayMs 12", [] (Json& j) { stem0 (j)["delayMs"] = 12; },
                    [] (const Piece& p) { return p.stems[0].delayMs == 10.0f; } },
        ValueCase { "delayMs -3", [] (Json& j) { stem0 (j)["delayMs"] = -3; },
                    [] (const Piece& p) { return p.stems[0].delayMs == 0.0f; } },
        ValueCase { "fadeGroup far", [] (Json& j) { stem0 (j)["fadeGroup"] = "far"; },
                    [] (const Piece& p) { return p.stems[0].fadeGroup == 1; } },
        ValueCase { "fadeGroup Far", [] (Json& j) { stem0 (j)["fadeGroup"] = "Far"; },
                    [] (const Piece& p) { return p.stems[0].fadeGroup == 0; } },
        ValueCase { "fadeGroup number", [] (Json& j) { stem0 (j)["fadeGroup"] = 1; },
                    [] (const Piece& p) { return p.stems[0].fadeGroup == 0; } },
        ValueCase { "stem optional keys", [] (Json& j) { stem0 (j)["invert"] = true; stem0 (j)["role"] = "close"; },
                    [] (const Piece& p) { return p.stems[0].invert && p.stems[0].role == "close"; } },
        ValueCase { "defaultVariant null", [] (Json& j) { j["defaultVariant"] = nullptr; },
                    [] (const Piece& p) { return p.defaultVariant == -1; } },
        ValueCase { "defaultVariant second", [] (Json& j) { j["defaultVariant"] = "soft"; },
                    [] (const Piece& p) { return p.defaultVariant == 1; } },
        ValueCase { "envelope of the second stem only",
                    [] (Json& j) { j["variants"][0]["envelopes"] = { { "oh", { { "sustainDb", -6 }, { "releaseMs", 300 } } } }; },
                    [] (const Piece& p) {
                        // The JSON keys envelopes by stem id, but the piece stores them by stem
                        // index. Only "oh", index 1, is given, so its neighbours must keep the
                        // defaults of -1 for release and 0 for sustain.
                        const auto& e = p.variants[0].envelopes;
                        return e[0].releaseMs == -1.0f && e[1].sustainDb == -6.0f && e[1].releaseMs == 300.0f
                               && e[2].sustainDb == 0.0f;
                    } },
        ValueCase { "take naming two of three stems",
                    [] (Json& j) { take0 (j)["files"] = { { "top", "a.wav" }, { "room", "b.wav" } }; },
                    [] (const Piece& p) {
                        // A stem the take doesn't name gets an empty string rather than being left
                        // out. Otherwise "b.wav" would slide to index 1 and be taken for the "oh"
                        // stem.
                        const auto& f = p.variants[0].articulations[0].alterations[0].layers[0].robins[0].files;
                        return f == std::vector<std::string> { "a.wav", "", "b.wav" };
                    } },
        ValueCase { "generated stored whole, pitch and skip",
                    [] (Json& j) { take0 (j)["generated"] = { { "from", 2 }, { "shift", -1.5 } }; take0 (j)["pitch"] = 0.5; take0 (j)["skip"] = true; },
                    [] (const Piece& p) {
                        // The value of "generated" is kept as JSON, so it is compared whole,
                        // number types included in its structure, and no key of it is interpreted
                        // here.
                        const auto& t = p.variants[0].articulations[0].alterations[0].layers[0].robins[0];
                        return t.generated == Json { { "from", 2 }, { "shift", -1.5 } } && t.pitch == 0.5f && t.skip;
                    } },
        ValueCase { "velocity truncated", [] (Json& j) { layer0 (j)["velocity"] = { 20.9, 64 }; },
                    [] (const Piece& p) {
                        // Fractions are cut off, not rounded: 20.9 gives 20, where rounding would
                        // give 21.
                        const auto& l = p.variants[0].articulations[0].alterations[0].layers[0];
                        return l.low == 20 && l.high == 64;
                    } },
        ValueCase { "velocity reversed kept", [] (Json& j) { layer0 (j)["velocity"] = { 90, 10 }; },
                    [] (const Piece& p) {
                        // The reader doesn't swap or refuse a reversed range, so code that uses
                        // layers can't rely on low being at most high.
                        const auto& l = p.variants[0].articulations[0].alterations[0].layers[0];
                        return l.low == 90 && l.high == 10;
                    } },
        ValueCase { "velocity far out of range is clamped", [] (Json& j) { layer0 (j)["velocity"] = { -1e300, 1e300 }; },
                    [] (const Piece& p) {
                        // Converting a double that doesn't fit into an int is undefined in C++, so
                        // such values must end at the limits of int instead.
                        const auto& l = p.variants[0].articulations[0].alterations[0].layers[0];
                        return l.low == std::numeric_limits<int>::min() && l.high == std::numeric_limits<int>::max();
                    } },
        ValueCase { "tags of variant and articulation",
                    [] (Json& j) { j["variants"][0]["tags"] = { { "kind", "wood" } }; j["variants"][0]["articulations"][0]["tags"] = { "x" }; },
                    [] (const Piece& p) {
                        // Tags may be an object or an array. The elements of an array get their
                        // position as the key, written as text, so the single "x" is found under
                        // "0".
                        return p.variants[0].tags.at ("kind") == "wood" && p.variants[0].articulations[0].tags.at ("0") == "x";
                    } },
        ValueCase { "stems as an object are visited in key order",
                    [] (Json& j) {
                        // nlohmann sorts object members by key, so a, b, c give top, room, oh
                        // although b is written first. The keys only set the order; each id comes
                        // from the stem itself.
                        j["stems"] = { { "b", testing::stemJson ("room", "room") }, { "a", testing::stemJson ("top", "snare") },
                                       { "c", testing::stemJson ("oh", "oh") } };
                    },
                    [] (const Piece& p) { return p.stems[0].id == "top" && p.stems[1].id == "room" && p.stems[2].id == "oh"; } }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// One row of the error table: edit spoils a valid document in one place, and message is the whole
// text expected.
struct ErrorCase
{
    std::function<void (Json&)> edit;
    std::string message;
};

// The rows have no description of their own, so the expected message identifies a failing case.
void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.message; }

class PieceErrors : public ::testing::TestWithParam<ErrorCase>
{
};

// The texts carry no file path, because readPiece knows none; the kit reader puts the path in
// front. Whole texts are compared, so a change in nlohmann's wording would also fail these cases.
TEST_P (PieceErrors, ThrowTheExactText)
{
    auto json = snareJson();
    GetParam().edit (json);
    EXPECT_EQ (testing::errorOf ([&] { read (json); }), GetParam().message);
}

// Bracketed texts come from nlohmann, while the short ones come from failed id lookups and consist
// of the kind and the id, as in "bus nope". Absent and null are different things: "invert" may be
// absent but not null, whereas "defaultVariant" may be null but not absent. In the velocity row
// the array holds one number, so reading the upper end at index 1 throws.
INSTANTIATE_TEST_SUITE_P (
    Table, PieceErrors,
    ::testing::Values (
        ErrorCase { [] (Json& j) { stem0 (j).erase ("fadeGroup"); }, "[json.exception.out_of_range.403] key 'fadeGroup' not found" },
        ErrorCase { [] (Json& j) { stem0 (j).erase ("volumeDb"); }, "[json.exception.out_of_range.403] key 'volumeDb' not found" },
        ErrorCase { [] (Json& j) { stem0 (j)["stereo"] = 1; }, "[json.exception.type_error.302] type must be boolean, but is number" },
        ErrorCase { [] (Json& j) { stem0 (j)["invert"] = nullptr; }, "[json.exception.type_error.302] type must be boolean, but is null" },
        ErrorCase { [] (Json& j) { j["trimDb"] = nullptr; }, "[json.exception.type_error.302] type must be number, but is null" },
        ErrorCase { [] (Json& j) { stem0 (j)["bus"] = "nope"; }, "bus nope" },
        ErrorCase { [] (Json& j) { take0 (j)["files"]["nope"] = "x.wav"; }, "stem nope" },
        ErrorCase { [] (Json& j) { take0 (j)["files"]["top"] = 3; }, "[json.exception.type_error.302] type must be string, but is number" },
        ErrorCase { [] (Json& j) { j["variants"][0]["envelopes"] = { { "nope", Json::object() } }; }, "stem nope" },
        ErrorCase { [] (Json& j) { j["defaultVariant"] = "nope"; }, "variant nope" },
        ErrorCase { [] (Json& j) { j.erase ("defaultVariant"); }, "[json.exception.out_of_range.403] key 'defaultVariant' not found" },
        ErrorCase { [] (Json& j) { layer0 (j)["velocity"] = { 1 }; }, "[json.exception.out_of_range.401] array index 1 is out of range" },
        ErrorCase { [] (Json& j) { j = Json::array(); }, "[json.exception.type_error.304] cannot use at() with array" },
        ErrorCase { [] (Json& j) { stem0 (j) = 5; }, "[json.exception.type_error.304] cannot use at() with number" },
        ErrorCase { [] (Json& j) { j["variants"][0]["tags"] = { { "a", 1 } }; }, "[json.exception.type_error.302] type must be string, but is number" },
        ErrorCase { [] (Json& j) { j["eq"] = { Json::object(), { { "articulations", { "hit" } }, { "piece", { 5 } } } }; },
                    "[json.exception.type_error.306] cannot use value() with number" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// Unlike most wrong types in a piece, an unusable "eq" is no error. Null stands for the absent
// key, and an object or a text is treated like an empty array, so there is still one set to work
// with.
TEST (PieceReader, EqWithoutKeyOrEmptyGivesOneDefaultSet)
{
    for (const auto& eq : { Json(), Json::array(), Json::object(), Json ("x") })
    {
        const auto sets = readEqSets (eq);
        ASSERT_EQ (sets.size(), 1u);
        EXPECT_EQ (sets[0].piece[0].type, EqBandType::lowCut);
        EXPECT_TRUE (sets[0].mics.empty());
    }
}

// The first set is the general one, so the names it lists are dropped.
TEST (PieceReader, FirstEqSetTakesPieceBandsAndIgnoresItsArticulations)
{
    const auto sets = readEqSets (Json::parse (R"([{"piece": [{"on": true}], "articulations": ["hit"]}])"));
    ASSERT_EQ (sets.size(), 1u);
    EXPECT_TRUE (sets[0].articulations.empty());
    const auto& band = sets[0].piece[0];
    EXPECT_EQ (band.type, EqBandType::bell); // a band without "type" is a bell wherever it stands
    // The band has no "hz" either, but that default does depend on the position: 40 Hz for the
    // first band.
    EXPECT_EQ (band.hz, 40.0f);
    EXPECT_TRUE (band.on);
    // A band beyond the end of the array keeps all the defaults of its position and stays off.
    EXPECT_EQ (sets[0].piece[1].hz, 250.0f);
    EXPECT_FALSE (sets[0].piece[1].on);
}

// The text in first place still uses up the first position and yields a default set. The next four
// entries are dropped: one has no names, one an empty list, one only numbers, and one a text where
// a list is needed.
TEST (PieceReader, LaterEqSetsNeedArticulationNames)
{
    const auto sets = readEqSets (Json::parse (R"([
        "not an object",
        {"piece": []},
        {"articulations": []},
        {"articulations": [1, 2]},
        {"articulations": "hit"},
        {"articulations": ["rim", 3], "mics": {"top": [{"type": "notch", "hz": 500}], "oh": []}},
        {"articulations": ["edge"], "mics": [[{"on": true}]]}
    ])"));
    // The default set plus the entries for "rim" and "edge". Dropped entries leave no gap, so an
    // index here is not the index in the JSON.
    ASSERT_EQ (sets.size(), 3u);
    // Names that aren't text are skipped one by one; the 3 does not cost the set its "rim".
    EXPECT_EQ (sets[1].articulations, std::vector<std::string> { "rim" });
    ASSERT_EQ (sets[1].mics.size(), 2u);
    EXPECT_EQ (sets[1].mics.at ("top")[0].type, EqBandType::notch);
    EXPECT_EQ (sets[1].mics.at ("top")[0].hz, 500.0f);
    // A mic with an empty list still gets a full set of default bands, the first of them a low
    // cut.
    EXPECT_EQ (sets[1].mics.at ("oh")[0].type, EqBandType::lowCut);
    EXPECT_EQ (sets[2].articulations, std::vector<std::string> { "edge" });
    // Mics must be an object keyed by stem id. The list given here is ignored, yet the set itself
    // is kept.
    EXPECT_TRUE (sets[2].mics.empty());
}

// The limits are 10 to 22000 Hz, -30 to 30 dB and 0.025 to 40 for q; the first two bands go past
// them on either side. The fifth and sixth entries are dropped.
TEST (PieceReader, BandValuesAreLimitedAndOnlyFourAreRead)
{
    const auto bands = readEqBands (Json::parse (R"([
        {"type": "highCut", "hz": 5, "db": -45, "q": 0},
        {"type": "lowShelf", "hz": 30000, "db": 45, "q": 100, "on": true},
        {"type": "Notch"},
        {"type": "lowCut", "hz": 1e300},
        {"type": "notch"},
        {"type": "notch"}
    ])"));
    EXPECT_EQ (bands[0].type, EqBandType::highCut);
    EXPECT_EQ (bands[0].hz, 10.0f);
    EXPECT_EQ (bands[0].db, -30.0f);
    EXPECT_EQ (bands[0].q, 0.025f);
    EXPECT_EQ (bands[1].type, EqBandType::lowShelf);
    EXPECT_EQ (bands[1].hz, 22000.0f);
    EXPECT_EQ (bands[1].db, 30.0f);
    EXPECT_EQ (bands[1].q, 40.0f);
    EXPECT_TRUE (bands[1].on);
    // Types match by exact case, so "Notch" is unknown and falls back to bell.
    EXPECT_EQ (bands[2].type, EqBandType::bell);
    EXPECT_EQ (bands[2].hz, 2500.0f);
    EXPECT_EQ (bands[3].type, EqBandType::lowCut);
    EXPECT_EQ (bands[3].hz, 22000.0f);
}

// Equal ids are not refused, and the earlier one wins. With both variants called "std", the
// default resolves to 0.
TEST (PieceReader, IdLookupFindsTheFirstOfTwoEqualIds)
{
    auto json = snareJson();
    json["variants"][1]["id"] = "std";
    EXPECT_EQ (read (json).defaultVariant, 0);
    // The search runs from the front, so "b" gives 1 and never 2. Case counts, so "B" is not
    // found, and the third argument supplies the first word of the error text.
    std::vector<KitBus> buses { { "a", "", false, 0 }, { "b", "", false, 0 }, { "b", "", false, 0 } };
    EXPECT_EQ (indexById (buses, "b", "bus"), 1);
    EXPECT_EQ (errorOf ([&] { indexById (buses, "B", "bus"); }), "bus B");
}
} // namespace halvek::sampler
