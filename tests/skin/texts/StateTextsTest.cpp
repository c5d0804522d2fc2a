// State texts over a processor playing the render kit: what expressions see of inserts (bypass,
// kind, state), piece variants and variables, the texts of text elements, effects-menu labels and
// the pan lock of a bus routed to a mono output.
#include "fx/catalogue/InsertCatalogue.h"
#include "skin/texts/MenuTexts.h"
#include "skin/texts/StateTexts.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

namespace halvek::drums::testing
{
namespace
{
// Checks the texts and small state queries that skin elements read from the kit surface:
// expression values, text sources, menu labels, pan locks, loading flags and reduction meters.
// SetUp publishes the render kit on two stereo and two mono outputs and fills bus:close with three
// inserts, one of them bypassed and one an empty slot with its bypass flag set. Tests then change
// state through the surface or the insert chains and ask again. Some answers need a rendered block
// or a settled kit first, and the loading test builds its own processor to keep takes waiting.
class StateTextsTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256, RenderKit::rate, 2, 2); // outputs 1..2 stereo, 3..4 mono
        publish (*processor);
        auto chains = processor->inserts_.chains();
        chains["bus:close"] = {InsertState{1, "bus_comp", true, {}, 2, {}}, InsertState{2, "tape", false, {}, 1, {}},
                               InsertState{3, "empty", true, {}, 1, {}}};
        processor->inserts_.setStates (chains, "Add insert");
    }

    // Asks for a key with a variable lookup that knows only ui.page. Every other name yields an
    // empty text, so a key that falls through to the variables shows up as "".
    std::string text (std::string_view key)
    {
        return skin::stateText (processor->surface, key,
                                [] (const std::string& name) { return name == "ui.page" ? "mixer" : ""; });
    }

    std::unique_ptr<TestDrumProcessor> processor;
};

TEST_F (StateTextsTest, ExpressionsSeeInsertsVariantsAndVariables)
{
    // A bypass key answers "0" when there is no insert, while type and state answer "". The state
    // is the kind, with ":off" added under bypass. The two short piece keys mark the smallest
    // length: "piece:" and ".variant" take 14 characters together, so a name needs at least 15.
    const std::pair<const char*, const char*> cases[] = {
        {"insert:bus:close.0.bypass", "1"},
        {"insert:bus:close.1.bypass", "0"},
        {"insert:bus:close.2.bypass", "0"}, // an "empty" slot is never bypassed
        {"insert:bus:close.7.bypass", "0"}, // no insert there
        {"insert:nonsense.bypass", "0"},
        {"insert:bus:close.0.type", "bus_comp"},
        {"insert:bus:close.0.state", "bus_comp:off"},
        {"insert:bus:close.1.state", "tape"},
        {"insert:bus:close.7.state", ""},
        {"insert:bus:close.x.type", ""}, // does not parse
        {"piece:kick.variant", "std"},
        {"piece:k.variant", ""},   // 15 characters: a piece the kit lacks
        {"piece:.variant", ""},    // 14 characters: a variable, unset
        {"ui.page", "mixer"},
        {"ui.other", ""},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ (text (key), expected) << key;
}

TEST_F (StateTextsTest, TextSourcesShowVersionControllerGrooveAndAssets)
{
    auto& surface = processor->surface;
    const auto same = [] (const std::string& s) { return s; };
    EXPECT_EQ (skin::sourceText (surface, "version", same), minimalProduct().version.toStdString());
    EXPECT_EQ (skin::sourceText (surface, "hihatCC", same), std::to_string (surface.drumMaps.hihatCC()));
    EXPECT_EQ (skin::sourceText (surface, "pedalPosition", same), "0");
    EXPECT_EQ (skin::sourceText (surface, "groove", same), "") << "no groove loaded yet";
    EXPECT_EQ (skin::sourceText (surface, "asset:bus:close.1.ir", same), "") << "the insert holds no asset";
    EXPECT_EQ (skin::sourceText (surface, "asset:noPoints", same), "");

    // The asset source's variables are expanded before it is cut.
    std::string asked;
    // The callback gets the source without its "asset:" prefix. Its answer contains dots of its
    // own, so cutting into channel, slot and key before the expansion would split the wrong text.
    skin::sourceText (surface, "asset:${ui.channel}.0.ir",
                      [&] (const std::string& s)
                      {
                          asked = s;
                          return std::string ("bus:close.0.ir");
                      });
    EXPECT_EQ (asked, "${ui.channel}.0.ir");
}

TEST_F (StateTextsTest, PedalPositionFollowsThePedalTheRenderPlayed)
{
    // The controller number comes from the map, so the test holds whichever one the map uses for
    // the pedal.
    const int controller = processor->surface.drumMaps.hihatCC();
    run (*processor, 512, 256, {{10, 0xB0, (std::uint8_t)controller, 90}});
    // The callback is left empty, so this source has to be answered without expanding anything.
    EXPECT_EQ (skin::sourceText (processor->surface, "pedalPosition", {}), "90");
}

TEST_F (StateTextsTest, EffectsMenusAreLabelledByTheirSlotsKind)
{
    const auto& surface = processor->surface;
    const auto busComp = fx::findInsertKind ("bus_comp");
    ASSERT_NE (busComp, nullptr);
    EXPECT_EQ (skin::insertLabel (surface, "bus:close.0"), busComp->displayName);
    EXPECT_EQ (skin::insertLabel (surface, "bus:close.7"), "");

    // The part after the dot is the number. Without a dot the whole text serves as both target and
    // number, as "3" shows.
    const auto binding = skin::splitBinding ("return:verb.2");
    EXPECT_EQ (binding.target, "return:verb");
    EXPECT_EQ (binding.number, 2);
    const auto bare = skin::splitBinding ("3");
    EXPECT_EQ (bare.target, "3");
    EXPECT_EQ (bare.number, 3);

    // The name is what follows "piece:", with ".variants" cut off where it is present. A list
    // without the prefix belongs to no piece.
    EXPECT_EQ (skin::variantsListPiece ("piece:kick.variants"), "kick");
    EXPECT_EQ (skin::variantsListPiece ("piece:ki"), "ki");
    EXPECT_EQ (skin::variantsListPiece ("notes"), "");
}

TEST_F (StateTextsTest, ABusPanIsLockedOnlyOnAMonoOutput)
{
    auto& surface = processor->surface;
    // Entry 0 is the master, so with two stereo outputs the entries 1 and 2 are stereo and 3 is
    // the first mono one.
    surface.setStateValue ("bus:close.output", 2.0f); // the last stereo output
    EXPECT_FALSE (skin::panLocked (surface, "bus:close.pan"));
    surface.setStateValue ("bus:close.output", 3.0f); // the first mono output
    EXPECT_TRUE (skin::panLocked (surface, "bus:close.pan"));
    EXPECT_FALSE (skin::panLocked (surface, "bus:close.volume"));
    // The lock follows the bus's own output, so routing bus:close to mono leaves the other bus
    // free.
    EXPECT_FALSE (skin::panLocked (surface, "bus:oh.pan"));
    EXPECT_FALSE (skin::panLocked (surface, "garbage"));
}
TEST_F (StateTextsTest, NotesMenusShowTheMapsNotes)
{
    writeKit ("Kit A", [] (Json&) {});
    processor->loadKit (kitFile ("Kit A"));
    // The kit has to be in place before the notes and variants are read, so a failed load ends the
    // test here with the host's error.
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    const auto& surface = processor->surface;
    const std::pair<const char*, std::string> cases[] = {
        {"map:kick.0", std::to_string (RenderKit::kickNote)},
        {"map:kick.1", "-1"}, // no second note
        {"map:kick.2", "-1"}, // only slots 0 and 1
        {"map:gone.0", "-1"},
        {"bus:close.volume", "-1"},
    };
    for (const auto& [bind, expected] : cases)
        EXPECT_EQ (skin::noteText (surface, "notes", bind), expected) << bind;
    // The list name picks the text: for the same binding "notes" gives the note number and
    // "mapPresets" the name of the map.
    EXPECT_EQ (skin::noteText (surface, "mapPresets", "map:kick.0"), surface.drumMaps.effectiveName());
    EXPECT_EQ (skin::mapPresetLabel (surface, "mapPresets", ""), surface.drumMaps.effectiveName());

    const auto rows = skin::variantEntries (surface, "kick");
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].name, "std");
    EXPECT_TRUE (skin::variantEntries (surface, "gone").empty());
}

using PieceLoadingTest = DrumProcessorTest;

TEST_F (PieceLoadingTest, APieceLoadsUntilEveryTakeIsReady)
{
    auto processor = makeProcessor (256);
    publish (*processor, RenderKit::rate, true); // no measure thread loads the waiting takes
    auto& surface = processor->surface;
    // Borrowed from the current kit, so no other kit may be loaded while the test uses it.
    auto* engine = processor->kitHost_.current()->engine.get();
    // Without a waiting take the map below would be empty, and reading its first entry would be
    // undefined.
    ASSERT_FALSE (engine->takeLoadOrder.empty());

    // The takes still waiting for the measure thread, by piece.
    std::map<std::string, std::vector<sampler::PreparedPiece::Take*>> waiting;
    for (const auto& load : engine->takeLoadOrder)
        waiting[load.piece->id].push_back (load.take);
    // These calls do more than compare: each piece found complete is remembered in completePieces,
    // which the count further down relies on.
    for (const auto& piece : processor->kitHost_.current()->kit.pieces)
        EXPECT_EQ (skin::pieceStillLoading (surface, piece.id), waiting.count (piece.id) != 0) << piece.id;
    EXPECT_FALSE (skin::pieceStillLoading (surface, "gone"));

    // The first waiting piece's takes become ready, as the measure thread marks them.
    const auto& [name, takes] = *waiting.begin();
    for (auto* take : takes)
        take->ready->store (1);
    // The piece is remembered only when it is asked about, so this call has to come before the
    // count.
    EXPECT_FALSE (skin::pieceStillLoading (surface, name));
    // With three pieces of which two were waiting, one was complete from the start and one has
    // just become so: 1 + (3 - 2) = 2. The unknown "gone" is not counted.
    EXPECT_EQ (surface.completePieces.size(), 1u + (processor->kitHost_.current()->kit.pieces.size() - waiting.size()))
        << "remembered as complete, with the pieces that were complete from the start";

    // The flag overrules takes that are still not ready, and asking under it also empties the
    // remembered set.
    engine->stopping.store (true); // loading stopped: nothing is loading any more
    for (const auto& piece : processor->kitHost_.current()->kit.pieces)
        EXPECT_FALSE (skin::pieceStillLoading (surface, piece.id)) << piece.id;
    EXPECT_TRUE (surface.completePieces.empty());
    // Put back before the processor and its engine are destroyed at the end of the test.
    engine->stopping.store (false);
}

TEST_F (StateTextsTest, AReductionMeterFillsWithTheCompressorsGainReduction)
{
    auto chains = processor->inserts_.chains();
    chains["master"] = {InsertState{9, "bus_comp", false, {{"threshold", -20.0f}, {"ratio", 5.0f}}, 2, {}}};
    processor->inserts_.setStates (chains, "Add insert");
    auto& surface = processor->surface;
    EXPECT_EQ (skin::reductionDb (surface, "reduction:master.0"), 0.0f) << "nothing played yet";

    // Four hits 4800 samples apart fill the 19200 samples rendered, so the last one, at 14400,
    // still has time to drive the compressor.
    std::vector<HostEvent> hits;
    for (int i = 0; i < 4; ++i)
        hits.push_back (noteOn (i * 4800, RenderKit::kickNote, 127));
    run (*processor, 19200, 256, hits);
    const float reduction = skin::reductionDb (surface, "reduction:master.0");
    EXPECT_LT (reduction, -0.5f) << "loud kicks well above the threshold";
    // The fraction is reduction over range, held at 1: -10 dB on a -40 dB range would give 0.25.
    EXPECT_NEAR (skin::reductionFraction (surface, "reduction:master.0", -40.0f), std::min (1.0f, reduction / -40.0f), 1e-6f);
    EXPECT_EQ (skin::reductionFraction (surface, "reduction:master.0", 0.0f), 0.0f) << "a range from 0 never fills";
    // Each of these reads 0 for its own reason: no insert at position 1, a compressor that SetUp
    // left bypassed, and an id with a part too many.
    EXPECT_EQ (skin::reductionDb (surface, "reduction:master.1"), 0.0f);
    EXPECT_EQ (skin::reductionDb (surface, "reduction:bus:close.0"), 0.0f);
    EXPECT_EQ (skin::reductionDb (surface, "reduction:master.0.threshold"), 0.0f);
}
} // namespace
} // namespace halvek::drums::testing
