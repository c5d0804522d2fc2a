// The inserts description: the writer's exact text, what reading keeps, upgrades and the repair of
// missing and repeated uids.
#include "mixer/inserts/InsertsText.h"
#include "tests/mixer/support/TestKinds.h"

#include <gtest/gtest.h>

namespace halvek::drums::testing
{
namespace
{
// Inserts text goes through `readInserts` into states grouped by channel, and `writeInserts` turns
// them back into one exact line. Each read is given `findTestKind`, so upgrades follow the test
// catalogue: "gain" is at version 2 and renames an old parameter, while a type the catalogue lacks
// is kept as it was stored. The cases share nothing but this lookup.
const InsertKindLookup kinds = findTestKind;

TEST (InsertsText, TheWritersTextReadsBackToTheSameText)
{
    // Neither type is in the test catalogue, so versions and parameters pass through untouched.
    // The long amount is 0.069f widened to double and cut at fifteen decimals; a shorter spelling
    // would not come back as the same text.
    const juce::String text =
        R"({"bus:hihat": [{"uid": 25, "type": "saturation", "bypass": false, "version": 1, "params": {"amount": 0.068999998271465}}], )"
        R"("master": [{"uid": 1, "type": "bus_comp", "bypass": false, "version": 2, "params": {"attack": 4.0, "ratio": 3.0}}]})";
    const auto chains = readInserts (text, kinds);
    ASSERT_EQ (chains.size(), 2u);
    EXPECT_FLOAT_EQ (chains.at ("bus:hihat")[0].params.at ("amount"), 0.069f);
    EXPECT_EQ (writeInserts (chains), text);
}

TEST (InsertsText, ChannelsInByteOrderAssetsBeforeParams)
{
    InsertChains chains;
    InsertState state;
    state.uid = 7;
    state.type = "gain";
    state.version = 2;
    state.assets["ir"] = "e16801510db89efd-3";
    state.params["gain"] = 0.5f;
    // Added in reverse order on purpose: the text must come out sorted by channel, and channels
    // with no inserts must still appear as empty arrays.
    chains["return:verb"] = {state};
    chains["master"] = {};
    chains["bus:kick"] = {};
    EXPECT_EQ (
        writeInserts (chains),
        R"({"bus:kick": [], "master": [], "return:verb": [{"uid": 7, "type": "gain", "bypass": false, "version": 2, )"
        R"("assets": {"ir": "e16801510db89efd-3"}, "params": {"gain": 0.5}}]})");
}

TEST (InsertsText, WhatIsNotAnObjectOfArraysReadsAsNoChains)
{
    EXPECT_TRUE (readInserts ("[1]", kinds).empty());
    EXPECT_TRUE (readInserts ("nonsense", kinds).empty());
    EXPECT_TRUE (readInserts (R"({"master": 5})", kinds).empty());
    const auto one = readInserts (R"({"master": []})", kinds);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_TRUE (one.at ("master").empty());
    // An array entry that is not an object still takes its place in the chain, as a state with
    // default values, whereas a channel whose value is not an array is dropped.
    const auto odd = readInserts (R"({"master": [3]})", kinds);
    ASSERT_EQ (odd.at ("master").size(), 1u);
    EXPECT_EQ (odd.at ("master")[0].version, 1);
    EXPECT_EQ (odd.at ("master")[0].type, "");
}

TEST (InsertsText, AnOlderVersionIsUpgradedOnceOnReading)
{
    const auto chains =
        readInserts (R"({"master": [{"uid": 1, "type": "gain", "params": {"level": 2}}]})", kinds);
    const auto& state = chains.at ("master")[0];
    EXPECT_EQ (state.version, 2);
    EXPECT_EQ (state.params.count ("level"), 0u);
    EXPECT_FLOAT_EQ (state.params.at ("gain"), 2.0f);
    // The missing version read as 1, so the upgrade ran. Writing the raised version is what keeps
    // the next reading from running it again.
    EXPECT_TRUE (writeInserts (chains).contains (R"("version": 2)"));
    // An unknown type keeps its version and parameters.
    const auto unknown =
        readInserts (R"({"master": [{"uid": 1, "type": "fancy", "version": 0, "params": {"x": 1}}]})", kinds);
    EXPECT_EQ (unknown.at ("master")[0].version, 0);
}

TEST (InsertsText, MissingAndRepeatedUidsGetFreshOnesAboveAllInUse)
{
    const juce::String text =
        R"({"bus:a": [{"uid": 5, "type": "gain"}, {"type": "gain"}], )"
        R"("master": [{"uid": 5, "type": "gain"}, {"uid": 0, "type": "gain"}, {"uid": 9, "type": "gain"}]})";
    const auto chains = readInserts (text, kinds);
    std::vector<std::int64_t> uids;
    for (const auto& [channel, states] : chains)
        for (const auto& state : states)
            uids.push_back (state.uid);
    // The highest uid anywhere is 9, so fresh ones start at 10, even for channels read before the
    // 9. In "bus:a" 5 stays and the missing one becomes 10; in "master" the second 5 becomes 11, 0
    // becomes 12 and 9 stays.
    EXPECT_EQ (uids, (std::vector<std::int64_t>{5, 10, 11, 12, 9}));
    const auto again = readInserts (text, kinds);
    EXPECT_EQ (again, chains);
}

TEST (InsertsText, OutOfRangeAndNonFiniteNumbersReadAsAbsent)
{
    const auto chains = readInserts (
        R"({"master": [{"uid": 1e300, "type": "gain", "version": 1e12, "params": {"gain": 1e300, "tone": 0.25}}]})",
        kinds);
    const auto& state = chains.at ("master")[0];
    EXPECT_EQ (state.uid, 1);     // 0 read, then repaired
    EXPECT_EQ (state.version, 2); // 1 read, then upgraded
    // 1e300 is finite as a double but too large for a float. The parameter is left out, neither
    // clamped to the kind's maximum nor replaced by its default.
    EXPECT_EQ (state.params.count ("gain"), 0u);
    EXPECT_FLOAT_EQ (state.params.at ("tone"), 0.25f);
}
} // namespace
} // namespace halvek::drums::testing
