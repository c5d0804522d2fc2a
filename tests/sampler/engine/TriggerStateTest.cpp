// The trigger state built from a kit: velocity map, curve and state interning, strokes,
// humanizer seeds and the note table.
#include "tests/sampler/engine/EngineFixtures.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// The argument is the value that velocity 64 maps to: with 2, a hit at 64 comes out as 2, and with
// 64 every velocity keeps its value.
TEST (VelocityMapTest, MidVelocityBendsThePowerLaw)
{
    const auto identity = velocityMapFor (64);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ (identity[(std::size_t) v], v);
    EXPECT_EQ (velocityMapFor (2)[64], 2);
    EXPECT_EQ (velocityMapFor (126)[64], 126);
    for (const int mid : { 2, 30, 100, 126 })
    {
        // However far the middle is bent, 0, 1 and 127 stay where they are, so silence stays
        // silent and the softest hit does not become 0.
        const auto map = velocityMapFor (mid);
        EXPECT_EQ (map[0], 0);
        EXPECT_EQ (map[1], 1);
        EXPECT_EQ (map[127], 127);
    }
}

class TriggerStateTest : public halvek::test::IsolatedTest
{
};

TEST_F (TriggerStateTest, BuildInternsCurvesAndStatesAndExpandsFlams)
{
    auto document = smallKit().json();
    // Triggers 0 and 2 share the empty curve name and so must share index 0, while "A" gets index
    // 1. Triggers 3 to 5 keep the names the kit gives them and take 2, 3 and 4.
    document["triggers"][0]["velocityCurve"] = "";
    document["triggers"][1]["velocityCurve"] = "A";
    document["triggers"][2]["velocityCurve"] = "";
    // Two triggers name the same state, "hands", so they must end up with one shared tracker;
    // triggers without a state get -1.
    document["triggers"][2]["alteration"] = { { "first", "a" }, { "then", Json::array() }, { "windowMs", 250 }, { "state", "hands" } };
    document["triggers"][3]["alteration"] = { { "first", "a" }, { "then", Json::array() }, { "windowMs", 250 }, { "state", "hands" } };
    document["triggers"][0]["strokes"] = Json::array ({ { { "offsetMs", 5 }, { "hand", "a" } } });
    document["velocityMid"] = 80;
    KitFixture fixture (env, document, {}, 48000, 16384, 0.1, false);
    TriggerState state;
    // The rate passed here differs from the fixture's 48000, which shows that the state takes its
    // rate from this argument.
    Engine::buildTriggers (state, fixture.kit, 44100);

    EXPECT_EQ (state.curveNames, (std::vector<std::string> { "", "A", "hihat_open", "hihat_pedal", "snare_flam" }));
    EXPECT_EQ (state.curveOfTrigger, (std::vector<std::int32_t> { 0, 1, 0, 2, 3, 4 }));
    EXPECT_EQ (state.curves[1][100], 100);
    EXPECT_EQ (state.stateNames, (std::vector<std::string> { "hands" }));
    EXPECT_EQ (state.stateOfTrigger, (std::vector<std::int32_t> { -1, -1, 0, 0, -1, -1 }));
    ASSERT_EQ (state.stateTrackers.size(), 1u);
    EXPECT_EQ (state.stateTrackers[0].position, -1);
    // Minus 2^62 lies before any real due time, yet subtracting it from a time below 2^62 still
    // fits in 64 bits, which the lowest 64-bit value would not allow.
    EXPECT_EQ (state.stateTrackers[0].lastDue, -(std::int64_t (1) << 62));
    EXPECT_EQ (state.doubleKickTrackers.size(), 6u);
    EXPECT_EQ (state.velocityMap, velocityMapFor (80));
    EXPECT_EQ (state.sampleRate, 44100.0);

    ASSERT_EQ (state.strokeLists.size(), 6u);
    EXPECT_EQ (state.strokeLists[0].size(), 1u);
    EXPECT_TRUE (state.strokeLists[1].empty());
    ASSERT_EQ (state.strokeLists[5].size(), 2u); // the flam: grace, then main after its delay
    EXPECT_EQ (state.strokeLists[5][0].velocityOffset, -20);
    EXPECT_EQ (state.strokeLists[5][1].offsetMs, 25.0f);
    EXPECT_GE (state.rolls.capacity(), 16u);
    EXPECT_EQ (state.randomState, 12345u);

    ASSERT_EQ (state.humanizers.size(), 3u);
    // A generator's seed cannot be read back, so the first draw is compared with that of a fresh
    // generator seeded with 1236.
    std::mt19937 expected (1236);
    EXPECT_EQ (state.humanizers[2].random(), expected());

    // Building also fills the note table without a call to selectMapping; a note that no trigger
    // uses holds -1.
    EXPECT_EQ (state.noteTrigger[36], 0);
    EXPECT_EQ (state.noteTrigger[40], 1);
    EXPECT_EQ (state.noteTrigger[60], -1);
}

TEST_F (TriggerStateTest, MappingSelectionIgnoresNotesOutOfRangeAndLetsLaterEntriesWin)
{
    auto document = smallKit().json();
    // Note 200 is above 127, the highest MIDI note, and must be skipped. Note 36 is listed for
    // both kick and snare, so the later entry, snare (trigger 1), takes it.
    document["mappings"].push_back ({ { "name", "odd" }, { "notes", { { "kick", { 36, 200 } }, { "snare", { 36 } } } } });
    KitFixture fixture (env, document, {}, 48000, 16384, 0.1, false);
    TriggerState state;
    Engine::buildTriggers (state, fixture.kit, 48000);
    Engine::selectMapping (state, 1);
    EXPECT_EQ (state.noteTrigger[36], 1);
    EXPECT_EQ (state.selectedMapping, 1);
    // An index below 0 or past the last mapping clears the table instead of keeping the previous
    // selection.
    Engine::selectMapping (state, -1);
    for (const auto entry : state.noteTrigger)
        EXPECT_EQ (entry, -1);
    Engine::selectMapping (state, 7);
    EXPECT_EQ (state.noteTrigger[36], -1);

    // A kit with no mappings must still build, into a state already used for another kit, and
    // leave every note without a trigger.
    auto bare = document;
    bare["mappings"] = Json::array();
    KitFixture unmapped (env, bare, {}, 48000, 16384, 0.1, false);
    Engine::buildTriggers (state, unmapped.kit, 48000);
    for (const auto entry : state.noteTrigger)
        EXPECT_EQ (entry, -1);
}
} // namespace
} // namespace halvek::sampler
