// The rule reader: articulation lists, fade modes and the exact error texts.
#include "kit/record/RuleReader.h"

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

    // Takes a valid rule for a named piece, changes one member and compares what readRule returns
    // or throws. Piece names become positions in this list, so hihat is read as 1, and a name
    // outside the list is an error. The JSON is built afresh for each case, so one edit cannot
    // leak into the next.
    std::vector<Piece> kitPieces()
    {
        std::vector<Piece> pieces (2);
        pieces[0].id = "kick";
        pieces[1].id = "hihat";
        return pieces;
    }
} // namespace

TEST (RuleReader, ReadsPieceFadeAndMarks)
{
    const auto rule = readRule (testing::ruleJson ("hihat"), kitPieces());
    EXPECT_EQ (rule.piece, 1);
    // The flag carries the meaning here: the empty list beside it does not say that the rule
    // matches nothing.
    EXPECT_TRUE (rule.allArticulations);
    EXPECT_TRUE (rule.articulations.empty());
    EXPECT_EQ (rule.fadeMode, FadeMode::history);
    EXPECT_EQ (rule.closeLow, 40.0f);
    EXPECT_EQ (rule.closeHigh, 1.0f);
    EXPECT_EQ (rule.farLow, 80.0f);
    EXPECT_EQ (rule.farHigh, 2.0f);
    EXPECT_FALSE (rule.guarded);
    EXPECT_TRUE (rule.marked);
}

TEST (RuleReader, FadeModesMapByExactText)
{
    // Case matters, and an unknown mode is not refused: History becomes other, whereas an unknown
    // piece throws.
    const std::pair<const char*, FadeMode> modes[] = {
        { "history", FadeMode::history }, { "marks", FadeMode::marks }, { "History", FadeMode::other }, { "", FadeMode::other }
    };
    for (const auto& [text, mode] : modes)
    {
        auto json = testing::ruleJson ("kick");
        json["fade"]["mode"] = text;
        EXPECT_EQ (readRule (json, kitPieces()).fadeMode, mode) << text;
    }
}

TEST (RuleReader, ArticulationListLimitsTheRule)
{
    auto json = testing::ruleJson ("kick");
    // Two plain strings in braces become a JSON array; the library makes an object only when each
    // element is itself a pair that starts with a string.
    json["articulations"] = { "grab", "choke" };
    const auto rule = readRule (json, kitPieces());
    EXPECT_FALSE (rule.allArticulations);
    EXPECT_EQ (rule.articulations, (std::vector<std::string> { "grab", "choke" }));
}

TEST (RuleReader, ProblemsThrowTheExactText)
{
    // A close with the single element 1 fails at index 1, so both bounds are required. The last
    // case moves guarded from fade to the top level and still fails, which shows that it is looked
    // up inside fade only.
    const std::pair<std::function<void (Json&)>, std::string> cases[] = {
        { [] (Json& j) { j["piece"] = "ride"; }, "rule piece ride" },
        { [] (Json& j) { j.erase ("articulations"); }, "[json.exception.out_of_range.403] key 'articulations' not found" },
        { [] (Json& j) { j["articulations"] = "hit"; }, "[json.exception.type_error.302] type must be array, but is string" },
        { [] (Json& j) { j["fade"]["close"] = { 1 }; }, "[json.exception.out_of_range.401] array index 1 is out of range" },
        { [] (Json& j) { j["fade"]["guarded"] = 1; }, "[json.exception.type_error.302] type must be boolean, but is number" },
        { [] (Json& j) { j.erase ("marked"); }, "[json.exception.out_of_range.403] key 'marked' not found" },
        { [] (Json& j) { j["fade"].erase ("guarded"); j["guarded"] = true; }, "[json.exception.out_of_range.403] key 'guarded' not found" },
    };
    for (const auto& [edit, message] : cases)
    {
        auto json = testing::ruleJson ("kick");
        edit (json);
        EXPECT_EQ (errorOf ([&] { readRule (json, kitPieces()); }), message);
    }
}
} // namespace halvek::sampler
