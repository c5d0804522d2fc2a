// The trigger reader and the second pass over pedal ranges: defaults, members and error texts.
#include "kit/record/TriggerReader.h"

#include "kit/testing/KitJson.h"
#include "tests/kit/record/ThrowsWith.h"

#include <gtest/gtest.h>

#include <functional>

namespace halvek::sampler
{
namespace
{
    using testing::errorOf;
    using testing::Json;

    // Reads trigger JSON in two steps and checks both. readTrigger turns one JSON object into a
    // Trigger and resolves piece names to positions in the piece list. readPedalRanges then works
    // on the finished list, because a range names another trigger, which may stand later. The
    // tests edit a valid trigger and look at the resulting fields or at the exact text of the
    // exception.
    std::vector<Piece> kitPieces()
    {
        std::vector<Piece> pieces (3);
        pieces[0].id = "kick";
        pieces[1].id = "snare";
        pieces[2].id = "kick2";
        return pieces;
    }

    // The piece list is the same on each call, so kick, snare and kick2 are always pieces 0, 1 and
    // 2 in the expectations below.
    Trigger read (const Json& json) { return readTrigger (json, kitPieces()); }
} // namespace

TEST (TriggerReader, PlainHitHasTheDefaults)
{
    const auto trigger = read (testing::triggerJson ("kick", "kick"));
    EXPECT_EQ (trigger.id, "kick");
    EXPECT_EQ (trigger.kind, TriggerKind::hit);
    EXPECT_EQ (trigger.piece, 0);
    EXPECT_EQ (trigger.slot, 0);
    EXPECT_EQ (trigger.articulation, "hit");
    EXPECT_TRUE (trigger.recordHistory);
    EXPECT_FALSE (trigger.roll.enabled);
    EXPECT_EQ (trigger.alteration.windowMs, 250.0f);
    // Piece references are positions, and 0 is already kick, so -1 has to stand for no second
    // piece.
    EXPECT_EQ (trigger.doubleKick.other, -1);
    EXPECT_TRUE (trigger.layers.empty());
    EXPECT_TRUE (trigger.ranges.empty());
}

TEST (TriggerReader, KindsMapByExactText)
{
    // The text must match exactly. Unlike a rule's fade mode, an unknown kind has no fallback
    // value: the error table below expects Hit to throw.
    const std::pair<const char*, TriggerKind> kinds[] = { { "hit", TriggerKind::hit },
                                                          { "flam", TriggerKind::flam },
                                                          { "choke", TriggerKind::choke },
                                                          { "hihatCC", TriggerKind::hihatCC },
                                                          { "strokes", TriggerKind::strokes } };
    for (const auto& [text, kind] : kinds)
        EXPECT_EQ (read (testing::triggerJson ("t", "", text)).kind, kind) << text;
}

TEST (TriggerReader, ReadsEveryOptionalMember)
{
    auto json = testing::triggerJson ("kick", "kick", "flam");
    // The first stroke is an empty object, so its offset 0, level 1 and velocity offset 0 come
    // from the reader. In the second, -10.7 is cut toward zero and gives -10.
    json["strokes"] = Json::array ({ Json::object(), { { "offsetMs", 20 }, { "level", 0.5 }, { "velocityOffset", -10.7 }, { "hand", "other" } } });
    // The presence of roll is what enables it. An empty object is enough, and then division 8, 16
    // per second, -1.5 dB and controller 1 are filled in.
    json["roll"] = Json::object();
    json["alteration"] = { { "first", "R" }, { "then", { "L", "R" } }, { "windowMs", 120 }, { "state", "hands" } };
    json["gainDb"] = { { "R", 1.5 }, { "L", -2 } };
    json["doubleKick"] = { { "other", "kick2" }, { "windowMs", 90 } };
    // A lone object is accepted as well as an array, and gives a list with one layer.
    json["layer"] = { { "piece", "snare" }, { "articulation", "rim" }, { "alteration", "a" } };
    json["recordHistory"] = false;
    // The main inside grace is a decoy. The main alteration comes from the trigger's own main
    // member, so m is expected and not the inner text; delayMs is likewise read from the trigger,
    // though it ends up in the grace settings.
    json["grace"] = { { "alteration", "g" }, { "velocityOffset", -20 }, { "main", { { "alteration", "ignored" } } } };
    json["main"] = { { "alteration", "m" } };
    json["delayMs"] = 30;

    const auto trigger = read (json);
    ASSERT_EQ (trigger.strokes.size(), 2u);
    EXPECT_EQ (trigger.strokes[0].offsetMs, 0.0f);
    EXPECT_EQ (trigger.strokes[0].level, 1.0f);
    EXPECT_EQ (trigger.strokes[0].velocityOffset, 0);
    EXPECT_EQ (trigger.strokes[0].hand, "");
    EXPECT_EQ (trigger.strokes[1].velocityOffset, -10);
    EXPECT_EQ (trigger.strokes[1].hand, "other");
    EXPECT_TRUE (trigger.roll.enabled);
    EXPECT_EQ (trigger.roll.division, 8.0f);
    EXPECT_EQ (trigger.roll.perSecond, 16.0f);
    EXPECT_EQ (trigger.roll.weakHandDb, -1.5f);
    EXPECT_EQ (trigger.roll.strengthCC, 1);
    EXPECT_EQ (trigger.alteration.first, "R");
    EXPECT_EQ (trigger.alteration.then, (std::vector<std::string> { "L", "R" }));
    EXPECT_EQ (trigger.alteration.state, "hands");
    ASSERT_EQ (trigger.gainDb.size(), 2u);
    EXPECT_EQ (trigger.gainDb[0].first, "L"); // members come in key order
    EXPECT_EQ (trigger.gainDb[0].second, -2.0f);
    // The second kick goes through the same name lookup as the trigger's own piece, and kick2 is
    // the third entry, so the result is 2.
    EXPECT_EQ (trigger.doubleKick.other, 2);
    EXPECT_EQ (trigger.doubleKick.windowMs, 90.0f);
    ASSERT_EQ (trigger.layers.size(), 1u);
    EXPECT_EQ (trigger.layers[0].piece, 1);
    EXPECT_EQ (trigger.layers[0].articulation, "rim");
    EXPECT_FALSE (trigger.recordHistory);
    EXPECT_EQ (trigger.grace.graceAlteration, "g");
    EXPECT_EQ (trigger.grace.mainAlteration, "m");
    EXPECT_EQ (trigger.grace.graceVelocityOffset, -20);
    EXPECT_EQ (trigger.grace.delayMs, 30.0f);
}

TEST (TriggerReader, LayerArrayGivesOneEntryPerElementAndStateNullIsEmpty)
{
    auto json = testing::triggerJson ("t", "");
    json["layer"] = Json::array ({ { { "piece", "kick" }, { "articulation", "a" }, { "alteration", "b" } },
                                   { { "piece", "snare" }, { "articulation", "c" }, { "alteration", "d" } } });
    // A null state is accepted, but the key itself has to be there: the error table expects a
    // missing-key error when state is left out.
    json["alteration"] = { { "first", "" }, { "then", Json::array() }, { "windowMs", 0 }, { "state", nullptr } };
    const auto trigger = read (json);
    EXPECT_EQ (trigger.piece, -1);
    ASSERT_EQ (trigger.layers.size(), 2u);
    EXPECT_EQ (trigger.layers[1].piece, 1);
    EXPECT_EQ (trigger.alteration.state, "");
}

// Pairs one edit that spoils a valid trigger with the full text the reader must then throw.
struct TriggerErrorCase
{
    std::function<void (Json&)> edit;
    std::string message;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be shown as raw bytes.
void PrintTo (const TriggerErrorCase& c, std::ostream* os) { *os << c.message; }

class TriggerErrors : public ::testing::TestWithParam<TriggerErrorCase>
{
};

TEST_P (TriggerErrors, ThrowTheExactText)
{
    // The trigger must be readable before the edit, or the message could come from something other
    // than the change under test.
    auto json = testing::triggerJson ("t", "kick");
    GetParam().edit (json);
    EXPECT_EQ (errorOf ([&] { read (json); }), GetParam().message);
}

// Test names may not hold spaces or punctuation, so cases are named by position, and inserting one
// renames those after it. Some near misses are deliberate: snare2 is not taken for snare, a
// recordHistory of 0 is not taken for false, and a main inside grace does not replace the one
// missing from the trigger.
INSTANTIATE_TEST_SUITE_P (
    Table, TriggerErrors,
    ::testing::Values (
        TriggerErrorCase { [] (Json& j) { j["kind"] = "Hit"; }, "trigger kind Hit" },
        TriggerErrorCase { [] (Json& j) { j["piece"] = nullptr; }, "[json.exception.type_error.302] type must be string, but is null" },
        TriggerErrorCase { [] (Json& j) { j["piece"] = "snare2"; }, "piece snare2" },
        TriggerErrorCase { [] (Json& j) { j.erase ("slot"); }, "[json.exception.out_of_range.403] key 'slot' not found" },
        TriggerErrorCase { [] (Json& j) { j["alteration"] = { { "first", "a" }, { "then", Json::array() }, { "windowMs", 1 } }; },
                           "[json.exception.out_of_range.403] key 'state' not found" },
        TriggerErrorCase { [] (Json& j) { j["alteration"] = { { "first", "a" }, { "then", "b" }, { "windowMs", 1 }, { "state", nullptr } }; },
                           "[json.exception.type_error.302] type must be array, but is string" },
        TriggerErrorCase { [] (Json& j) { j["grace"] = { { "alteration", "g" }, { "velocityOffset", 0 }, { "main", { { "alteration", "m" } } } }; j["delayMs"] = 1; },
                           "[json.exception.out_of_range.403] key 'main' not found" },
        TriggerErrorCase { [] (Json& j) { j["recordHistory"] = 0; }, "[json.exception.type_error.302] type must be boolean, but is number" },
        TriggerErrorCase { [] (Json& j) { j["doubleKick"] = { { "other", "nope" }, { "windowMs", 1 } }; }, "piece nope" },
        TriggerErrorCase { [] (Json& j) { j["layer"] = { { "piece", "nope" }, { "articulation", "a" }, { "alteration", "b" } }; }, "piece nope" },
        TriggerErrorCase { [] (Json& j) { j["gainDb"] = { { "R", "loud" } }; }, "[json.exception.type_error.302] type must be number, but is string" },
        TriggerErrorCase { [] (Json& j) { j["strokes"] = Json::array ({ 1 }); }, "[json.exception.type_error.306] cannot use value() with number" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (PedalRanges, ResolveLaterTriggersAndTruncateTheBounds)
{
    // The pedal comes first and names triggers that follow it, so its ranges can be resolved only
    // after the whole list has been read. The triggers are pushed in the order of the JSON array,
    // which keeps positions equal in both.
    auto array = Json::array();
    auto pedal = testing::triggerJson ("pedal", "", "hihatCC");
    // Bounds are cut like other integers: 0.9 becomes 0 and 63.7 becomes 63. The names closed and
    // open resolve to positions 1 and 2.
    pedal["ranges"] = { { 0.9, 63.7, "closed" }, { 64, 127, "open" } };
    array.push_back (pedal);
    array.push_back (testing::triggerJson ("closed", "kick"));
    array.push_back (testing::triggerJson ("open", "kick"));
    array.push_back (testing::triggerJson ("open", "snare"));
    std::vector<Trigger> triggers;
    for (const auto& t : array)
        triggers.push_back (read (t));
    readPedalRanges (array, triggers);
    ASSERT_EQ (triggers[0].ranges.size(), 2u);
    EXPECT_EQ (triggers[0].ranges[0].low, 0);
    EXPECT_EQ (triggers[0].ranges[0].high, 63);
    EXPECT_EQ (triggers[0].ranges[0].trigger, 1);
    EXPECT_EQ (triggers[0].ranges[1].trigger, 2); // the first of two triggers named open
    EXPECT_TRUE (triggers[1].ranges.empty());
}

TEST (PedalRanges, ProblemsThrowTheExactText)
{
    // The pedal is the only trigger in the list, so the name in the first case finds no match. The
    // other two fail on the third element, which must exist and be text.
    const std::pair<Json, std::string> cases[] = {
        { Json::array ({ { 0, 10, "missing" } }), "trigger missing" },
        { Json::array ({ { 0, 10 } }), "[json.exception.out_of_range.401] array index 2 is out of range" },
        { Json::array ({ { 0, 10, 3 } }), "[json.exception.type_error.302] type must be string, but is number" },
    };
    for (const auto& [ranges, message] : cases)
    {
        auto pedal = testing::triggerJson ("pedal", "", "hihatCC");
        pedal["ranges"] = ranges;
        const auto array = Json::array ({ pedal });
        // This read stands outside errorOf, so a faulty range must pass the first step unnoticed
        // and throw only in the second.
        std::vector<Trigger> triggers { read (pedal) };
        EXPECT_EQ (errorOf ([&] { readPedalRanges (array, triggers); }), message);
    }
}

TEST (PedalRanges, TriggersGivenAsAnObjectFailWithTheLibraryText)
{
    // Object and vector both hold one trigger, so a difference in size is not the cause. The
    // second step asks for elements by number, which the library refuses on an object.
    const Json object = { { "a", testing::triggerJson ("a", "kick") } };
    std::vector<Trigger> triggers { read (object["a"]) };
    EXPECT_EQ (errorOf ([&] { readPedalRanges (object, triggers); }),
               "[json.exception.type_error.305] cannot use operator[] with a numeric argument with object");
}
} // namespace halvek::sampler
