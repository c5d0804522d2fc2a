// Sessions of schemas 4 and 5 and presets of schema 3, generated here as value trees, rewritten
// by the processor's upgrade hooks: first the rewriting itself on trees (every edge of the legacy
// ids), then through the processor's session restore and preset load, and last the sound: a
// restored schema-4 session plays exactly as the same settings written in today's form.
#include "mixer/mix/JsonText.h"
#include "presets/PresetFolders.h"
#include "processor/drum/TickClock.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/ParamsTree.h"

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
using Params = std::vector<std::pair<juce::String, juce::var>>;

// One slot of a generated session: its "SLOT_FIELDS" properties and its parameter tree (none
// gives a "SLOT_PARAMS" without children).
struct SlotSpec
{
    std::map<juce::String, juce::String> fields;
    // The default is an empty parameter list, which still gives "SLOT_PARAMS" a parameter tree as
    // its child; only std::nullopt leaves the holder childless, and the table's skipped slot
    // relies on that difference.
    std::optional<Params> params = Params{};
};

// A session tree as earlier versions saved it: GLOBAL (with "bypassed" unless none is given), the
// fields of `fieldSlots` slots, then the parameters of `paramSlots` slots (both from `slots`).
juce::ValueTree legacySession (const juce::String& type, int version, std::optional<bool> bypassed,
                               const std::vector<SlotSpec>& slots, std::size_t fieldSlots,
                               std::size_t paramSlots, bool withGlobal = true)
{
    // Fields and parameters are two separate runs of children, so a slot is known only by its
    // position within each run. Both counts index `slots` unchecked and must not exceed its size;
    // they may differ from each other to build an uneven session.
    juce::ValueTree session (type);
    session.setProperty ("schemaVersion", version, nullptr);
    session.setProperty ("activeSlot", 0, nullptr);
    session.setProperty ("initialized", 3, nullptr);
    if (withGlobal)
    {
        juce::ValueTree global ("GLOBAL");
        // Without a value GLOBAL is still added but has no "bypassed" property, which is a
        // different case from leaving out GLOBAL altogether through `withGlobal`.
        if (bypassed)
            global.setProperty ("bypassed", *bypassed, nullptr);
        session.appendChild (global, nullptr);
    }
    for (std::size_t s = 0; s < fieldSlots; ++s)
    {
        juce::ValueTree fields ("SLOT_FIELDS");
        for (const auto& [id, value] : slots[s].fields)
            fields.setProperty (id, value, nullptr);
        session.appendChild (fields, nullptr);
    }
    for (std::size_t s = 0; s < paramSlots; ++s)
    {
        juce::ValueTree holder ("SLOT_PARAMS");
        if (slots[s].params)
            holder.appendChild (halvek::test::paramsTree (*slots[s].params), nullptr);
        session.appendChild (holder, nullptr);
    }
    return session;
}

// The tree in JUCE's binary form, the same form in which savedTree() reads back what the processor
// saves.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Keeps the order of the children, so an index into the answer is the slot's number. The trees
// found share their nodes with `tree` and are not copies.
std::vector<juce::ValueTree> childrenOf (const juce::ValueTree& tree, const juce::Identifier& type)
{
    std::vector<juce::ValueTree> found;
    for (const auto& child : tree)
        if (child.hasType (type))
            found.push_back (child);
    return found;
}

// Keeps tree order and duplicates, so comparing with a list also checks where an id stands, not
// only that it is there. An invalid tree gives an empty list.
std::vector<std::string> idsOf (const juce::ValueTree& params)
{
    std::vector<std::string> ids;
    for (const auto& child : params)
        ids.push_back (child["id"].toString().toStdString());
    return ids;
}

// The tweaks of a slot as they take effect: the "tweaks" text, with curves that older texts kept
// there joined by the "curves" text the tweaks move them to.
TweakSet effectiveTweaks (const juce::ValueTree& fields)
{
    auto set = Tweaks::parse (fields["tweaks"].toString());
    // Applied after the tweaks text, so a curve in the "curves" text replaces one of the same key
    // that an older text still holds.
    for (const auto& [key, curve] : Tweaks::parseCurves (fields["curves"].toString()))
        set.curves[key] = curve;
    return set;
}

TweakSet trims (std::map<std::string, float> entries)
{
    TweakSet set;
    set.trims = std::move (entries);
    return set;
}

//==================================================================================================
// The rewriting on generated trees.

struct SlotExpectation
{
    // The ids left in the slot's parameter tree, in order, with an added "bypass" at the end. They
    // are compared only where the session has a parameter tree for that slot.
    std::vector<std::string> remainingIds;
    TweakSet tweaks;
    juce::String mixLegacy;
    // When false, the "tweaks" property must still be the input text, character for character, and
    // `mixLegacy` is whatever the slot came with, which need not be JSON.
    bool tweaksWritten = true;
};

struct SessionCase
{
    const char* name;
    int version;
    std::optional<bool> bypassed;
    std::vector<SlotSpec> slots;
    // How many of `slots` get a "SLOT_FIELDS" and a "SLOT_PARAMS" child. A field slot beyond the
    // parameter slots has nothing to migrate and must stay as it was.
    std::size_t fieldSlots, paramSlots;
    std::vector<SlotExpectation> expected; // per "SLOT_FIELDS" child
    bool withGlobal = true;
};

// Each row builds a session, rewrites it in place without any processor and compares what is left
// of every field slot: the parameter ids, the tweaks and the mix text.
TEST (SessionMigrationRules, EveryLegacyRuleAndEdgeRewritesTheSessionTree)
{
    // Numbers in the legacy ids count from one and the tweak keys from zero, so trigger4Trim
    // becomes "@3" and piece12Room "@11.room". Zero trims and zero stem levels (trigger3Trim,
    // piece12Oh) vanish without an entry, while a return size of zero is kept. curve25On, bus3Gain
    // and humanize are not legacy ids and stay in the tree.
    const SlotSpec mixed{{{"tweaks", R"({"trims": {"kick": 3.0}})"}},
                         Params{{"trigger3Trim", 0.0},
                                {"trigger4Trim", -2.5},
                                {"curve07", 3.5},
                                {"curve07On", 1.0},
                                {"curve08", 2.5},
                                {"curve09", 0.0},
                                {"curve09On", 0.0},
                                {"curve25On", 1.0},
                                {"return2Size", 0.0},
                                {"piece12Room", 1.5},
                                {"piece12Oh", 0.0},
                                {"bus3Vol", -6.0},
                                {"master", 0.8},
                                {"bus3Gain", 1.0},
                                {"humanize", 0.5}}};
    // Starts from the kick trim already in the slot's text, because the migration adds to the
    // existing tweaks and does not replace them.
    TweakSet mixedTweaks = trims ({{"kick", 3.0f}, {"@3", -2.5f}, {"returnSize@1", 0.0f}});
    // Halves round to the even neighbour: 3.5 becomes 4 and 2.5 becomes 2. curve08 has no "On"
    // partner and so comes out switched off, and curve09, both zero and off, leaves no entry.
    mixedTweaks.curves = {{"x_7", {4, true}}, {"x_8", {2, false}}};
    mixedTweaks.stems["@11.room"].volumeDb = 1.5f;

    // Ids that nearly fit a legacy pattern. Those without a number where one is expected
    // (triggerTrim, returnSize, pieceOh) still move and land under -1, which is zero less one;
    // curveX7, the one-digit curve1, the endless bus number and return12Vol do not match and stay.
    const SlotSpec hostile{{},
                           Params{{"triggerTrim", 1.0},
                                  {"trigger99999999999999999999999Trim", 2.0},
                                  {"curveX7", 5.0},
                                  {"curve1", 5.0},
                                  {"curve05", std::numeric_limits<double>::quiet_NaN()},
                                  {"curve06", 1.0e300},
                                  {"curve06On", 0.7},
                                  {"returnSize", 0.5},
                                  {"pieceOh", 2.0},
                                  {"bus" + juce::String::repeatedString ("7", 5000) + "Vol", 1.0},
                                  {"return12Vol", 1.0},
                                  {"return1Vol", -3.0},
                                  {"master", 0.25},
                                  {"master", 0.5}}};
    // Of the curves only number 6 arrives: its 1.0e300 is held to 50 and its switch value 0.7
    // counts as on. curve05, not a number and without a switch, is removed and leaves no entry.
    TweakSet hostileTweaks = trims ({{"@-1", 1.0f}, {"returnSize@-1", 0.5f}});
    // The overlong trigger number saturates instead of overflowing; with the largest 64-bit value
    // the expected key is "@922337203685477569".
    hostileTweaks.trims["@" + std::to_string (std::numeric_limits<std::int64_t>::max() / 10 - 11)] = 2.0f;
    hostileTweaks.curves = {{"x_6", {50, true}}};
    hostileTweaks.stems["@-1.oh"].volumeDb = 2.0f;

    // Values the JSON texts could not carry back: stored within the tweak set's limits, huge mixer
    // values at the reader's limit, non-finite mixer values dropped.
    const SlotSpec extreme{{{"tweaks", R"({"trims": {"kick": 3.0}})"}},
                           Params{{"trigger1Trim", 1.0e20},
                                  {"piece1Room", -1.0e20},
                                  {"return1Size", std::numeric_limits<double>::quiet_NaN()},
                                  {"master", std::numeric_limits<double>::quiet_NaN()},
                                  {"bus1Vol", 1.0e300},
                                  {"bus2Vol", -4.0}}};
    // The trim of 1.0e20 is held to 12 and the stem level of -1.0e20 to -60, while the return size
    // that is not a number becomes 0 and keeps its entry. The kick trim from the text passes
    // through unchanged.
    TweakSet extremeTweaks = trims ({{"kick", 3.0f}, {"@0", 12.0f}, {"returnSize@0", 0.0f}});
    extremeTweaks.stems["@0.room"].volumeDb = -60.0f;

    // The tweaks text is no JSON and so counts as an empty set: a migrated slot ends with the "@0"
    // trim alone. The word "kept" shows whether the mix text was rewritten, since migration
    // replaces it with a JSON object.
    const SlotSpec plain{{{"tweaks", "not json"}, {"mixLegacy", "kept"}},
                         Params{{"trigger1Trim", -1.0}, {"master", 0.5}}};

    // The expected mix texts are compared literally, so the order of their keys matters. It runs
    // from the last parameter to the first: bus3Vol stands before master in the tree, yet master
    // comes first in the text. Of two equal ids the first one's value wins, so master 0.25 beats
    // the later 0.5.
    const std::vector<SessionCase> cases{
        {"a version-5 session only gains the bypass, on in both slots",
         5,
         true,
         {plain, plain},
         2,
         2,
         {{{"trigger1Trim", "master", "bypass"}, {}, "kept", false},
          {{"trigger1Trim", "master", "bypass"}, {}, "kept", false}}},
        {"a version-5 session without GLOBAL gains the bypass off",
         5,
         std::nullopt,
         {plain},
         1,
         1,
         {{{"trigger1Trim", "master", "bypass"}, {}, "kept", false}},
         false},
        {"a version-4 session moves every legacy id of a slot",
         4,
         false,
         {mixed},
         1,
         1,
         {{{"curve25On", "bus3Gain", "humanize", "bypass"},
           mixedTweaks,
           R"({"master": 0.8, "bus3Vol": -6.0})"}}},
        {"three field slots and two parameter slots migrate the first two",
         4,
         false,
         {plain, plain, plain},
         3,
         2,
         {{{"bypass"}, trims ({{"@0", -1.0f}}), R"({"master": 0.5})"},
          {{"bypass"}, trims ({{"@0", -1.0f}}), R"({"master": 0.5})"},
          {{}, {}, "kept", false}}},
        {"a slot without a parameter tree is skipped",
         4,
         true,
         {SlotSpec{{{"tweaks", "x"}}, std::nullopt}, plain},
         2,
         2,
         {{{}, {}, {}, false}, {{"bypass"}, trims ({{"@0", -1.0f}}), R"({"master": 0.5})"}}},
        {"hostile ids keep their place or land under saturated keys",
         3,
         false,
         {hostile},
         1,
         1,
         {{{"curveX7", "curve1", "bus" + std::string (5000, '7') + "Vol", "return12Vol", "bypass"},
           hostileTweaks,
           R"({"master": 0.25, "return1Vol": -3.0})"}}},
        {"values beyond what the texts carry are bounded",
         4,
         false,
         {extreme},
         1,
         1,
         {{{"bypass"}, extremeTweaks, R"({"bus2Vol": -4.0, "bus1Vol": 1000000000000000.0})"}}},
        {"a current session is not touched",
         6,
         true,
         {plain},
         1,
         1,
         {{{"trigger1Trim", "master"}, {}, "kept", false}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto session =
            legacySession ("S", c.version, c.bypassed, c.slots, c.fieldSlots, c.paramSlots, c.withGlobal);
        DrumProcessor::migrateSession (c.version, session);
        const auto fields = childrenOf (session, "SLOT_FIELDS");
        const auto params = childrenOf (session, "SLOT_PARAMS");
        // Stops here on a wrong count, since the loop below indexes `expected` by the field slot.
        ASSERT_EQ (fields.size(), c.expected.size());
        for (std::size_t s = 0; s < fields.size(); ++s)
        {
            SCOPED_TRACE ("slot " + std::to_string (s));
            const auto& expected = c.expected[s];
            // Field slots without a parameter holder, or with a childless one, have no ids to
            // compare; getChild (0) would only give an invalid tree.
            if (s < params.size() && params[s].getNumChildren() > 0)
            {
                EXPECT_EQ (idsOf (params[s].getChild (0)), expected.remainingIds);
                const auto bypass = params[s].getChild (0).getChildWithProperty ("id", "bypass");
                // Only older sessions gain the parameter. Its value comes from GLOBAL, and a
                // session without GLOBAL counts as not bypassed. For version 6 the id list above
                // already shows that nothing was added.
                if (c.version < 6)
                {
                    EXPECT_EQ ((double)bypass["value"], c.bypassed.value_or (false) ? 1.0 : 0.0);
                }
            }
            EXPECT_EQ (fields[s]["mixLegacy"].toString(), expected.mixLegacy);
            // A text that was merely left in place, such as "kept", is not meant to parse, so only
            // the rewritten ones are read back.
            if (expected.tweaksWritten && expected.mixLegacy.isNotEmpty())
            {
                EXPECT_NE (parseJsonText (expected.mixLegacy).getDynamicObject(), nullptr)
                    << "the mixer reads it";
            }
            // A rewritten text is compared as a parsed set, so its layout and key order are free
            // to change; an untouched one must match exactly, or be empty where the slot had none.
            if (expected.tweaksWritten)
                EXPECT_EQ (Tweaks::parse (fields[s]["tweaks"].toString()), expected.tweaks)
                    << fields[s]["tweaks"].toString();
            else
                EXPECT_EQ (fields[s]["tweaks"].toString(), c.slots[s].fields.count ("tweaks")
                                                               ? c.slots[s].fields.at ("tweaks")
                                                               : juce::String())
                    << "the tweaks text stays as it was";
        }
    }
}

TEST (SessionMigrationRules, PresetsMigrateUpToVersionFourAndNeverGainABypass)
{
    // FIELDS and PARAMS can each be left out, since the migration must also cope with a preset
    // that lacks either child.
    const auto preset = [] (int version, bool withFields, std::optional<Params> params)
    {
        juce::ValueTree state ("P");
        state.setProperty ("schemaVersion", version, nullptr);
        if (withFields)
        {
            juce::ValueTree fields ("FIELDS");
            fields.setProperty ("tweaks", R"({"trims": {"snare": -1.0}})", nullptr);
            state.appendChild (fields, nullptr);
        }
        if (params)
            state.appendChild (halvek::test::paramsTree (*params), nullptr);
        return state;
    };
    // One id of each kind: a trim and a stem level for the tweaks, a bus pan for the mix, and
    // "tone", which is no legacy id and must stay.
    const Params legacy{{"trigger2Trim", 4.0}, {"piece1Oh", -3.0}, {"bus1Pan", 0.25}, {"tone", 1.0}};

    // Version 6 and 5: not touched.
    for (const int version : {6, 5})
    {
        // The comparison needs createCopy(): a plain ValueTree assignment shares the node, and a
        // change made by the migration would then show in both.
        auto state = preset (version, true, legacy);
        const auto before = state.createCopy();
        DrumProcessor::migratePreset (version, state);
        EXPECT_TRUE (state.isEquivalentTo (before)) << version;
    }

    // Version 3 without PARAMS: only an empty FIELDS child appears.
    auto bare = preset (3, false, std::nullopt);
    DrumProcessor::migratePreset (3, bare);
    ASSERT_EQ (bare.getNumChildren(), 1);
    EXPECT_TRUE (bare.getChild (0).hasType ("FIELDS"));
    EXPECT_EQ (bare.getChild (0).getNumProperties(), 0);

    // Version 3 with both: the tweaks and the mix move, the rest stays, no bypass.
    auto state = preset (3, true, legacy);
    DrumProcessor::migratePreset (3, state);
    // The snare trim was in the text before and must survive beside the moved values: trigger2Trim
    // arrives as "@1" and piece1Oh as "@0.oh".
    auto expected = trims ({{"snare", -1.0f}, {"@1", 4.0f}});
    expected.stems["@0.oh"].volumeDb = -3.0f;
    EXPECT_EQ (Tweaks::parse (state.getChildWithName ("FIELDS")["tweaks"].toString()), expected);
    EXPECT_EQ (state.getChildWithName ("FIELDS")["mixLegacy"].toString(), R"({"bus1Pan": 0.25})");
    // The exact list proves two things at once: the moved ids are gone, and no "bypass" was added
    // as it would be for a session.
    EXPECT_EQ (idsOf (state.getChildWithName ("PARAMS")), std::vector<std::string>{"tone"});
}

//==================================================================================================
// Through the processor.

class SessionMigrationTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        // Time is taken from the manual clock for these tests. The hook is not part of the fixture
        // object and would outlast it, so TearDown() clears it.
        tickClock::set (&ManualClock::now);
    }
    void TearDown() override { tickClock::set (nullptr); }

    // The processor is set to non-realtime before prepareToPlay(), so that the mode already holds
    // while it prepares. No kit is loaded yet; a restored session or the test itself brings one.
    std::unique_ptr<TestDrumProcessor> offlineProcessor()
    {
        auto processor = std::make_unique<TestDrumProcessor> (testProduct());
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, 256);
        return processor;
    }

    // The type of the processor's saved sessions.
    static juce::String sessionType (DrumProcessor& processor)
    {
        // Taken from what the processor itself saves, so that a generated session carries the root
        // type this product uses.
        return savedTree (processor).getType().toString();
    }

    static juce::ValueTree savedTree (DrumProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    }

    static void restore (DrumProcessor& processor, const juce::ValueTree& session)
    {
        const auto blob = blobOf (session);
        processor.setStateInformation (blob.getData(), (int)blob.getSize());
    }

    static bool settle (DrumProcessor& processor) { return settleKit (processor); }
};

TEST_F (SessionMigrationTest, RestoredOldSessionsSetTheBypassAndTheirSlotsTweaksAndMix)
{
    // The parameters of both slots in every row. Only version 4 moves them: trigger2Trim to "@1",
    // curve07 to 4 and switched on, master to the mix text.
    const Params legacy{{"trigger2Trim", -2.5}, {"curve07", 3.5}, {"curve07On", 1.0}, {"master", 0.8}};
    TweakSet migrated = trims ({{"@1", -2.5f}});
    migrated.curves = {{"x_7", {4, true}}};

    struct Row
    {
        const char* name;
        int version;
        bool bypassed;
        float bypassParameter;
        TweakSet tweaks;
        juce::String mixLegacy;
    };
    // The same slot content under three versions. Version 5 takes over the bypass but leaves the
    // legacy ids unread, so only the kick trim of the text counts. Version 6 ignores even GLOBAL's
    // "bypassed": the flag is true there, yet the parameter stays off.
    const std::vector<Row> rows{
        {"version 5, bypassed", 5, true, 1.0f, trims ({{"kick", 2.0f}}), {}},
        {"version 4", 4, false, 0.0f,
         [&]
         {
             auto set = migrated;
             set.trims["kick"] = 2.0f;
             return set;
         }(),
         R"({"master": 0.8})"},
        {"version 6 is taken as it is", 6, true, 0.0f, trims ({{"kick", 2.0f}}), {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto processor = offlineProcessor();
        // Both slots get the same content, and slot 0 is the active one. Any difference between
        // the two checks below therefore comes from the way the processor treats an active and an
        // inactive slot.
        const SlotSpec slot{{{"tweaks", R"({"trims": {"kick": 2.0}})"}}, legacy};
        restore (*processor,
                 legacySession (sessionType (*processor), row.version, row.bypassed, {slot, slot}, 2, 2));

        EXPECT_EQ (processor->parameters.bypass->get(), row.bypassParameter > 0.5f);
        // The active slot through its settings, the other one as the processor saves it again.
        EXPECT_EQ (effectiveTweaks (processor->state_.snapshot().slot), row.tweaks);
        EXPECT_EQ (processor->state_.mixLegacy.get(), row.mixLegacy) << "kept until a kit plays";
        // Saving again is how the test sees the inactive slot, whose values are not in the live
        // parameters.
        const auto saved = savedTree (*processor);
        const auto fields = childrenOf (saved, "SLOT_FIELDS");
        const auto params = childrenOf (saved, "SLOT_PARAMS");
        ASSERT_EQ (fields.size(), 2u);
        ASSERT_EQ (params.size(), 2u);
        EXPECT_EQ (effectiveTweaks (fields[1]), row.tweaks);
        EXPECT_EQ (fields[1]["mixLegacy"].toString(), row.mixLegacy);
        const auto otherBypass = params[1].getChild (0).getChildWithProperty ("id", "bypass");
        // The inactive slot also gains a bypass of its own in older sessions; in a version-6
        // session, which had none, it must still be missing after the round trip.
        EXPECT_EQ (otherBypass.isValid(), row.version < 6);
        if (otherBypass.isValid())
        {
            EXPECT_EQ ((double)otherBypass["value"], row.bypassed ? 1.0 : 0.0);
        }
    }
}

TEST_F (SessionMigrationTest, AVersionThreePresetLoadsWithItsTweaksAndMixMovedAndACurrentOneAsItIs)
{
    auto processor = offlineProcessor();
    const auto folder = userPresetsFolder (processor->presets_.getSpec());
    // A user preset file as earlier versions wrote it.
    const auto write = [&] (const juce::String& name, int version)
    {
        // The file's root names the format and the product, and the state inside carries the
        // schema version that decides about the migration. Both files get the same legacy ids, so
        // only the version can make them load differently.
        juce::ValueTree root ("HALVEK_PRESET");
        root.setProperty ("formatVersion", 1, nullptr);
        root.setProperty ("product", processor->presets_.getSpec().tag, nullptr);
        juce::ValueTree state (processor->presets_.getSpec().tag + "_PRESET");
        state.setProperty ("schemaVersion", version, nullptr);
        juce::ValueTree fields ("FIELDS");
        fields.setProperty ("tweaks", R"({"trims": {"kick": 1.0}})", nullptr);
        state.appendChild (fields, nullptr);
        state.appendChild (
            halvek::test::paramsTree (
                Params{{"trigger1Trim", -4.0}, {"curve03On", 1.0}, {"piece2Room", -5.0}, {"bus1Vol", -3.0}}),
            nullptr);
        root.appendChild (state, nullptr);
        const auto file = folder.getChildFile (name + ".hpreset");
        // A failed ASSERT returns from this lambda alone, which therefore must not return a value.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText (root.toXmlString()));
    };
    write ("Old", 3);
    write ("New", 6);

    EXPECT_EQ (processor->loadPreset ({PresetId::user, "Old"}), 0);
    TweakSet expected = trims ({{"kick", 1.0f}, {"@0", -4.0f}});
    // curve03On comes without a curve03, so the curve is switched on with the value 0.
    expected.curves = {{"x_3", {0, true}}};
    expected.stems["@1.room"].volumeDb = -5.0f;
    EXPECT_EQ (effectiveTweaks (processor->state_.snapshot().slot), expected);
    // A preset file keeps its values as texts, and the legacy mix takes them as stored (the mixer's
    // conversion reads texts as numbers).
    EXPECT_EQ (processor->state_.mixLegacy.get(), R"({"bus1Vol": "-3.0"})");
    EXPECT_FALSE (processor->parameters.bypass->get()) << "presets carry no bypass";

    // Loaded into the same processor, so this also shows that the trims, curve and stem of "Old"
    // are gone: the kick trim of the file is all that is left.
    EXPECT_EQ (processor->loadPreset ({PresetId::user, "New"}), 0);
    EXPECT_EQ (Tweaks::parse (processor->state_.tweaks.get()), trims ({{"kick", 1.0f}}))
        << "the legacy ids of a current preset are not read";
}

// A schema-4 session restored into a fresh processor plays, once its kit has loaded, exactly as
// the same settings written in today's form by hand (trims by trigger slot, the legacy mix as
// its JSON object), and unlike a processor left at its defaults.
TEST_F (SessionMigrationTest, ARestoredVersionFourSessionSoundsAsItsCurrentFormDoes)
{
    // Read here only to learn the trigger slots, so that the legacy form and today's form name
    // exactly the same triggers.
    const auto kit = sampler::readKit (kitPath(), nullptr);
    Params legacy{{"master", -6.0}};
    juce::String trimsText;
    for (const auto& trigger : kit.triggers)
    {
        // One trim written in both forms: a trigger in slot 0 is "trigger1Trim" in the old session
        // and "@0" in the new text, each with -9.0.
        legacy.emplace_back ("trigger" + juce::String (trigger.slot + 1) + "Trim", -9.0);
        trimsText << (trimsText.isEmpty() ? "" : ", ") << "\"@" << trigger.slot << "\": -9.0";
    }
    const std::map<juce::String, juce::String> kitFields{{"kitPath", juce::String (kitPath())}};

    // Each call uses a processor of its own, so nothing of one render can carry over into the
    // next. Without a session the kit is loaded directly and everything else stays at its
    // defaults.
    const auto render = [&] (const std::optional<juce::ValueTree>& session)
    {
        auto processor = offlineProcessor();
        if (session)
        {
            // The session was generated before the processor's type was known.
            juce::ValueTree typed (sessionType (*processor));
            // A tree's type is fixed when it is constructed, so the content is copied into a new
            // tree of the right type.
            typed.copyPropertiesAndChildrenFrom (*session, nullptr);
            restore (*processor, typed);
        }
        else
            processor->loadKit (juce::String (kitPath()));
        // Set after the restore, which could otherwise overwrite it, so that all three renders
        // play with the same value.
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        // The kit must have settled before the notes are sent; a failure reports the kit host's
        // last error.
        EXPECT_TRUE (settle (*processor)) << processor->kitHost_.lastError();
        return run (*processor, 24000, 256,
                    {noteOn (100, RenderKit::kickNote, 100), noteOn (9000, RenderKit::crashNote, 80)})[0];
    };

    const auto old = render (legacySession ("S", 4, false, {SlotSpec{kitFields, legacy}}, 1, 1));
    auto currentFields = kitFields;
    // Today's form of the legacy parameters, written by hand: the trims by slot, the mix as a JSON
    // object and the bypass as a parameter of the slot, which a version-6 session must bring
    // itself.
    currentFields["tweaks"] = "{\"trims\": {" + trimsText + "}}";
    currentFields["mixLegacy"] = R"({"master": -6.0})";
    const auto current =
        render (legacySession ("S", 6, false, {SlotSpec{currentFields, Params{{"bypass", 0.0}}}}, 1, 1));
    const auto fresh = render (std::nullopt);

    ASSERT_EQ (old.size(), current.size());
    double worst = 0.0, peak = 0.0, apart = 0.0;
    for (std::size_t f = 0; f < old.size(); ++f)
    {
        worst = std::max (worst, (double)std::abs (old[f] - current[f]));
        peak = std::max (peak, (double)std::abs (old[f]));
        apart = std::max (apart, (double)std::abs (old[f] - fresh[f]));
    }
    // The closeness of the two renders proves little alone: two silent ones would agree as well,
    // and so would two that both ignored the settings. The peak rules out the first, and the
    // distance from the default render the second.
    EXPECT_GT (peak, 1.0e-3) << "the notes sound";
    EXPECT_LE (worst, 1.0e-6);
    EXPECT_GT (apart, 1.0e-3) << "the old session's trims and mix change the sound";
}
} // namespace
} // namespace halvek::drums::testing
