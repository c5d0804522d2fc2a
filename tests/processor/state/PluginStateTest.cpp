// The drum instrument's state fields: ids, defaults, traits and tags, declaration order, and what
// resets, factory defaults, slots and sessions do with them and with the real parameters.
#include "params/list/DrumParameters.h"
#include "params/list/ParameterStore.h"
#include "processor/state/PluginState.h"
#include "tests/params/support/BareProcessor.h"

#include <gtest/gtest.h>

#include <variant>

namespace halvek::drums
{
namespace
{
using namespace fieldTraits;

using Value = std::variant<juce::String, bool, float, int>;
using Member = std::variant<Field<juce::String> PluginState::*, Field<bool> PluginState::*, Field<float> PluginState::*,
                            Field<int> PluginState::*>;

// One expected field. The two variants must agree: the alternative held by defaultValue has to be
// the value type of the field that member points to, because the first test reads it with
// std::get, which throws on a mismatch.
struct Row
{
    Member member;
    const char* id;
    // The literal's type chooses the alternative, so a float field needs 0.0f rather than 0, and
    // text is wrapped in juce::String because a bare literal is a pointer, which older variant
    // rules would turn into a bool.
    Value defaultValue;
    Traits traits;
};

// The table drives the tests that loop over fields. Its rows must stand in the order PluginState
// declares its members, since the first test compares member addresses from row to row, and the
// reset test lists ids in this order too.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { &PluginState::kitName, "kitName", juce::String(), slotPresetUndo },
        { &PluginState::kitPath, "kitPath", juce::String(), slotPresetUndo },
        { &PluginState::variants, "variants", juce::String(), ofKit (sharedPreset) },
        { &PluginState::inserts, "inserts", juce::String(), slotPresetUndo },
        { &PluginState::skinSettings, "skinSettings", juce::String(), shared },
        { &PluginState::embeddedAssets, "embeddedAssets", juce::String(), sharedPreset },
        { &PluginState::tweaks, "tweaks", juce::String(), ofKit (slotPresetUndo) },
        { &PluginState::curves, "curves", juce::String(), slotUndo },
        { &PluginState::mix, "mix", juce::String(), ofKit (slotPresetUndo) },
        { &PluginState::mixLegacy, "mixLegacy", juce::String(), ofKit (slotPresetUndo) },
        { &PluginState::solo, "solo", juce::String(), shared },
        { &PluginState::outputs, "outputs", juce::String(), shared },
        { &PluginState::otherMixes, "otherMixes", juce::String(), shared },
        { &PluginState::automation, "automation", juce::String(), slotUndo },
        { &PluginState::userSamples, "userSamples", juce::String(), ofKit (slotPresetUndo) },
        { &PluginState::groove, "groove", juce::String(), slotUndo },
        { &PluginState::grooveData, "grooveData", juce::String(), slot },
        { &PluginState::grooveMap, "grooveMap", juce::String(), slot },
        { &PluginState::lane, "lane", juce::String(), slotPresetUndo },
        { &PluginState::tempo, "tempo", 120.0f, app },
        { &PluginState::noteMap, "noteMap", juce::String(), shared },
        { &PluginState::mapName, "mapName", juce::String ("Kiru Vazez"), shared },
        { &PluginState::mapUser, "mapUser", false, shared },
        { &PluginState::hihatCC, "hihatCC", 4, shared },
        { &PluginState::invertCC, "invertCC", false, shared },
        { &PluginState::defaultNoteMap, "defaultNoteMap", juce::String(), app },
        { &PluginState::defaultOutputs, "defaultOutputs", juce::String(), app },
        { &PluginState::defaultMapName, "defaultMapName", juce::String ("Kiru Vazez"), app },
        { &PluginState::defaultMapUser, "defaultMapUser", false, app },
        { &PluginState::defaultHihatCC, "defaultHihatCC", 4, app },
        { &PluginState::defaultInvertCC, "defaultInvertCC", false, app },
        { &PluginState::libraryFolder, "libraryFolder", juce::String(), app },
        { &PluginState::welcomeVideo, "welcomeVideo", true, app },
        { &PluginState::welcomeVideoDay, "welcomeVideoDay", juce::String(), app },
        { &PluginState::updatesSeen, "updatesSeen", juce::String(), app },
        { &PluginState::updatesMenuSeen, "updatesMenuSeen", juce::String(), app },
        { &PluginState::kitFolders, "kitFolders", juce::String(), app },
        { &PluginState::grooveLinks, "grooveLinks", juce::String(), app },
        { &PluginState::grooveAddsCopies, "grooveAddsCopies", false, app },
        { &PluginState::kitFiles, "kitFiles", juce::String(), app },
        { &PluginState::kitContent, "kitContent", juce::String(), app },
        { &PluginState::downloadFolder, "downloadFolder", juce::String(), app },
        { &PluginState::sampleFolders, "sampleFolders", juce::String(), app },
        { &PluginState::sampleLocations, "sampleLocations", juce::String(), app },
        { &PluginState::authoring, "authoring", false, app },
        { &PluginState::authoringService, "authoringService", juce::String(), app },
        { &PluginState::authoringCommand, "authoringCommand", juce::String(), app },
        { &PluginState::lastKit, "lastKit", juce::String(), app },
        { &PluginState::firstOpen, "firstOpen", juce::String(), app },
        { &PluginState::skinScale, "skinScale", 0.0f, shared },
        { &PluginState::defaultSkinScale, "defaultSkinScale", 1.0f, app },
        { &PluginState::collapsed, "collapsed", false, shared },
        { &PluginState::laneOpen, "laneOpen", false, shared },
        { &PluginState::keyLights, "keyLights", true, app },
        { &PluginState::showValues, "showValues", true, app },
        { &PluginState::soloLatch, "soloLatch", false, app },
        { &PluginState::keyIcons, "keyIcons", false, app },
        { &PluginState::keysZoom, "keysZoom", 0, app },
        { &PluginState::keysOpen, "keysOpen", false, shared },
        { &PluginState::skinVars, "skinVars", juce::String(), shared },
        { &PluginState::kitPages, "kitPages", juce::String(), shared },
        { &PluginState::kitVars, "kitVars", juce::String(), shared },
        { &PluginState::defaultPreloadFrames, "defaultPreloadFrames", 32768, app },
        { &PluginState::defaultBothKits, "defaultBothKits", true, app },
        { &PluginState::voiceLimit, "voiceLimit", 2, shared },
        { &PluginState::playQuality, "playQuality", 2, shared },
        { &PluginState::bounceQuality, "bounceQuality", 3, shared },
        { &PluginState::naturalPitch, "naturalPitch", false, shared },
        { &PluginState::midiChannel, "midiChannel", 0, shared },
        { &PluginState::defaultPreload, "defaultPreload", 1, app },
        { &PluginState::defaultVoiceLimit, "defaultVoiceLimit", 2, app },
        { &PluginState::defaultPlayQuality, "defaultPlayQuality", 2, app },
        { &PluginState::defaultBounceQuality, "defaultBounceQuality", 3, app },
        { &PluginState::defaultMidiChannel, "defaultMidiChannel", 0, app },
        { &PluginState::defaultNaturalPitch, "defaultNaturalPitch", true, app },
        { &PluginState::newsSeen, "newsSeen", juce::String(), app },
        { &PluginState::stopOnMiss, "stopOnMiss", false, app },
    };
    return table;
}

// Something other than the default, of the field's type.
template <typename T>
T otherThan (const T& value)
{
    // The result must survive set() unchanged and still differ from the default. Empty text
    // becomes "x", true becomes false, and voiceLimit goes from 2 to 9. The one field with a
    // range, tempo, goes from 120 to 127, which is inside 30 to 300 and so is not clamped.
    if constexpr (std::is_same_v<T, juce::String>)
        return value + "x";
    else if constexpr (std::is_same_v<T, bool>)
        return ! value;
    else
        return value + 7;
}

// Sets every field to a value other than its default.
void changeAll (PluginState& state)
{
    for (const auto& row : rows())
        std::visit ([&] (auto member) {
            auto& field = state.*member;
            field.set (otherThan (field.getDefault()));
        }, row.member);
}

// Compares with the field's own default, not the row's. The first test ties the two together, so
// the other tests can rely on this.
bool isAtDefault (PluginState& state, const Row& row)
{
    return std::visit ([&] (auto member) {
        auto& field = state.*member;
        return field.get() == field.getDefault();
    }, row.member);
}

TEST (PluginState, EveryFieldHasItsIdDefaultTraitsAndTagsInDeclarationOrder)
{
    PluginState state ("KIRU_VAZEZ");
    // Counts the table's rows, so a field added to the table needs this number raised as well.
    EXPECT_EQ (rows().size(), 77u);
    // Null compares below the address of the first field, so the first row passes the order check
    // without a special case.
    const void* previous = nullptr;
    for (const auto& row : rows())
    {
        // Names the row in any failure below, as the expectations themselves do not say which
        // field they looked at.
        SCOPED_TRACE (row.id);
        std::visit ([&] (auto member) {
            auto& field = state.*member;
            using T = std::decay_t<decltype (field.get())>;
            EXPECT_EQ (field.getId().toString(), row.id);
            EXPECT_EQ (field.getDefault(), std::get<T> (row.defaultValue));
            // A fresh state already holds the default, before anything is set or loaded.
            EXPECT_EQ (field.get(), std::get<T> (row.defaultValue));
            EXPECT_EQ (field.getFactoryValue(), field.getDefault());
            EXPECT_EQ (field.getTraits(), row.traits);
            // Equal traits alone would let a row and its field both turn these on. This check and
            // the next two hold for the whole table, whatever a row says.
            EXPECT_FALSE (field.getTraits().mirrored);
            EXPECT_FALSE (field.getTraits().pinDefault);
            // Only bit 0 may be set: tags of 1 leave 0 after the mask and pass, while tags of 2
            // leave 2 and fail.
            EXPECT_EQ (field.getTraits().tags & ~1u, 0u);
            // Compares two bools, so it fails both when tempo loses its range and when another
            // field gains one.
            EXPECT_EQ (field.getRange().has_value(), juce::String (row.id) == "tempo");
            // Members are laid out in declaration order, which is the order of registration.
            EXPECT_LT (previous, (const void*) &field);
            previous = &field;
        }, row.member);
    }
}

TEST (PluginState, IsASessionOfTwoSlotsWithOneHistoryEach)
{
    PluginState state ("KIRU_VAZEZ");
    EXPECT_EQ (state.getTag().toString(), "KIRU_VAZEZ");
    EXPECT_EQ (state.getSchemaVersion(), 6);
    EXPECT_EQ (state.slotCount(), 2);
    EXPECT_EQ (state.getHistoryMode(), 0);
    juce::MemoryBlock block;
    state.writeSession (block);
    // The stream reads the block's memory without copying it (false), so the block has to outlive
    // the stream.
    juce::MemoryInputStream in (block, false);
    // The root of the written tree is named after the state's tag with _SESSION added, so changing
    // the tag changes what a saved session is called.
    EXPECT_TRUE (juce::ValueTree::readFromStream (in).hasType ("KIRU_VAZEZ_SESSION"));
}

TEST (PluginState, TempoIsKeptBetweenThirtyAndThreeHundred)
{
    PluginState state ("KIRU_VAZEZ");
    struct Case { float given; float stored; };
    // One value below the range, one above and one inside: 10 is stored as 30, 500 as 300, and
    // 95.5 stays as given.
    for (const auto& c : { Case { 10.0f, 30.0f }, Case { 500.0f, 300.0f }, Case { 95.5f, 95.5f } })
    {
        state.tempo.set (c.given);
        EXPECT_FLOAT_EQ (state.tempo.get(), c.stored);
    }
}

TEST (PluginState, ResetTaggedKitClearsExactlyTheKitFields)
{
    PluginState state ("KIRU_VAZEZ");
    // Every field has to leave its default first. Otherwise a field the reset never touched would
    // look as if it had been reset.
    changeAll (state);
    state.resetTagged (Tag::kit);
    juce::StringArray reset;
    for (const auto& row : rows())
        if (isAtDefault (state, row))
            reset.add (row.id);
    // Comparing the whole list catches a kit field that was missed as well as another field that
    // was reset by mistake. The ids are those of the rows marked ofKit, in table order.
    EXPECT_EQ (reset, juce::StringArray ({ "variants", "tweaks", "mix", "mixLegacy", "userSamples" }));
}

TEST (PluginState, FactoryDefaultsResetPresetFieldsOrEverySessionField)
{
    // Each case pairs a scope with a rule, read from the row's traits, for which fields must
    // return to their defaults. A field outside the rule must keep its changed value.
    struct Case { FactoryScope scope; std::function<bool (const Traits&)> resets; };
    const Case cases[] = {
        { FactoryScope::presets, [] (const Traits& t) { return t.inPresets; } },
        { FactoryScope::session, [] (const Traits& t) { return t.scope == 1; } },
    };
    for (const auto& c : cases)
    {
        // A new state for each case, so that fields reset by one scope cannot pass for the work of
        // the next.
        PluginState state ("KIRU_VAZEZ");
        changeAll (state);
        state.applyFactoryDefaults (c.scope);
        for (const auto& row : rows())
            EXPECT_EQ (isAtDefault (state, row), c.resets (row.traits)) << row.id << " scope " << (int) c.scope;
    }
}

TEST (PluginState, SwitchingSlotsChangesOnlyThePerSlotFields)
{
    PluginState state ("KIRU_VAZEZ");
    state.selectSlot (1);
    // The changes are made while slot 1 is active, and slot 0 is never written. Back in slot 0, a
    // per-slot field must therefore show its default, and a field that is not per slot must show
    // the changed value.
    changeAll (state);
    state.selectSlot (0);
    for (const auto& row : rows())
        EXPECT_EQ (isAtDefault (state, row), row.traits.perSlot) << row.id;
    // Returning to slot 1 must bring back its per-slot values too, so here no field may be at its
    // default.
    state.selectSlot (1);
    for (const auto& row : rows())
        EXPECT_FALSE (isAtDefault (state, row)) << row.id;
}

// One instrument instance as the processor will hold it: parameters first, then the state.
struct Instance
{
    // The body runs after all members are initialised, so both sets already hold their parameters
    // when the state is attached to them.
    Instance()
    {
        state.attach (hostSet);
        state.attach (internalSet);
    }

    // Members are built in this order and destroyed in reverse. The processor and the store must
    // come before the sets that refer to them, and the state comes last so that it goes while the
    // sets it is attached to still exist.
    test::BareProcessor processor;
    ParameterStore store;
    ParamSet hostSet { processor }, internalSet { store };
    DrumParameters made = createParameters (hostSet, internalSet);
    PluginState state { "KIRU_VAZEZ" };
};

TEST (PluginState, ASessionRoundTripRestoresFieldsAndParametersOfBothSlots)
{
    // Declared outside the inner block so that it outlives the first instance. That instance is
    // gone before the second one reads, so values can only arrive through these bytes.
    juce::MemoryBlock saved;
    {
        Instance before;
        auto& s = before.state;
        s.kitName.set ("Studio");
        s.solo.set ("bus:kick");
        // The host-side setter takes a value from 0 to 1, so the -6 is converted first. It is set
        // in slot 0 only, yet expected later with slot 1 active.
        before.made.output->setValueNotifyingHost (before.made.output->convertTo0to1 (-6.0f));
        s.selectSlot (1);
        s.kitName.set ("Garage");
        // Sets index 0 in slot 1 alone. Slot 0 keeps index 1, which the end of the test looks for
        // to show that this parameter is held per slot.
        before.made.rules->setValueNotifyingHost (0.0f);
        before.made.bypass->setValueNotifyingHost (1.0f);
        before.made.master->setValueNotifyingHost (0.2f);
        s.tempo.set (90.0f);
        // Written while slot 1 is active, so the session must carry the active slot as well as the
        // values of the inactive one.
        s.writeSession (saved);
    }

    Instance after;
    auto& s = after.state;
    juce::StringArray changed;
    // The callbacks are set before reading, so they record what the load itself reports.
    s.kitName.onChange = [&] (const juce::String& v) { changed.add ("kitName=" + v); };
    s.mapName.onChange = [&] (const juce::String& v) { changed.add ("mapName=" + v); };

    ASSERT_TRUE (s.readSession (saved.getData(), (int) saved.getSize()));
    // One report, for the active slot's name: Studio, held by the inactive slot, is not announced,
    // and neither is mapName, whose value the load leaves as it was.
    EXPECT_EQ (changed, juce::StringArray ({ "kitName=Garage" }));
    EXPECT_EQ (s.activeSlot(), 1);
    EXPECT_EQ (s.solo.get(), "bus:kick");
    EXPECT_EQ (after.made.rules->getIndex(), 0);
    EXPECT_TRUE (after.made.bypass->get());
    // The value went to the 0 to 1 scale and back in floats, so a small difference is allowed.
    EXPECT_NEAR (after.made.output->get(), -6.0f, 1e-4f);
    EXPECT_FLOAT_EQ (after.made.master->get(), 0.0f); // transient
    EXPECT_FLOAT_EQ (s.tempo.get(), 120.0f);          // app-wide values are not in the session

    // Slot 0 was not active when the session was read, so this shows that its values were restored
    // as well and not only those of the active slot.
    s.selectSlot (0);
    EXPECT_EQ (s.kitName.get(), "Studio");
    EXPECT_EQ (after.made.rules->getIndex(), 1);
    EXPECT_TRUE (after.made.bypass->get()); // one value for both slots
}
} // namespace
} // namespace halvek::drums
