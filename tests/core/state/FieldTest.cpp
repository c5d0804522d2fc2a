// Typed fields: where values live, clamping, no-op writes, refresh and mirrors, and the count of
// field changes that what is worked out from the fields is kept by.
#include "tests/core/state/StateFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace halvek::test
{
namespace
{
// Each way the fields' values can change grows the count; reading them does not.
TEST (Field, EveryWayAFieldChangesGrowsTheChangeCount)
{
    TestState state;
    // The session is saved at tempo 100 and the slot then moves to 110, so reading that session
    // back later has a real difference to apply.
    state.tempo.set (100, "Tempo");
    juce::MemoryBlock session;
    state.writeSession (session);
    state.tempo.set (110, "Tempo");
    state.copySlot (0, 1);

    // The entries run in this order against one state, and some lean on the one before: redo has a
    // step to bring back only because undo has just run.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a slot field set", [&] { state.name.set ("kit b"); }},
        {"a global field set", [&] { state.gain.set (0.75f); }},
        {"an app-wide field set", [&] { state.theme.set ("light"); }},
        {"undo", [&] { state.undo(); }},
        {"redo", [&] { state.redo(); }},
        {"a slot copied over another", [&] { state.copySlot (1, 0); }},
        {"a session read",
         [&] { ASSERT_TRUE (state.readSession (session.getData(), (int)session.getSize())); }},
        {"tagged fields reset", [&] { state.resetTagged (Tag::kit); }},
    };
    for (const auto& [what, change] : changes)
    {
        // The count is taken anew for each entry, so growth caused by an earlier change cannot
        // hide an entry that fails to grow it.
        const auto before = state.fieldChangeCount();
        (void)state.name.get();
        (void)state.gain.get();
        // If a read grew the count, whatever is kept by it would look out of date after each look
        // at a field.
        EXPECT_EQ (state.fieldChangeCount(), before) << "reading before " << what;
        change();
        EXPECT_GT (state.fieldChangeCount(), before) << what;
    }
}

TEST (Field, EachScopeWritesItsOwnTree)
{
    TestState state;
    state.name.set ("kit a");
    state.gain.set (0.25f);
    state.theme.set ("light");
    state.scratch.set (7);

    // Each value must be in its own tree and missing from the others. A name in the global tree,
    // for instance, would be shared by both slots.
    EXPECT_EQ (state.slotFieldTree (0)["name"].toString(), "kit a");
    EXPECT_FALSE (state.globalTree().hasProperty ("name"));
    EXPECT_FLOAT_EQ ((float) (double) state.globalTree()["gain"], 0.25f);
    EXPECT_EQ (state.appConfigTree()["theme"].toString(), "light");
    EXPECT_FALSE (state.globalTree().hasProperty ("theme"));
    EXPECT_EQ ((int) state.transientTree()["scratch"], 7);
    EXPECT_FALSE (state.slotFieldTree (0).hasProperty ("scratch"));
}

TEST (Field, MissingAndForeignValuesReadThroughTheVarRules)
{
    TestState state;
    // Nothing has been written yet, so both reads give the defaults the fields were declared with.
    EXPECT_EQ (state.name.get(), "none");
    EXPECT_EQ (state.tempo.get(), 120);

    // setValue stores the raw value without the field's clamping, which makes it the way to plant
    // data that set() would not write. Here the text becomes 0, and the lower limit lifts it to
    // 30.
    state.setValue ("tempo", state.tempo.getTraits(), "fast"); // a non-numeric text reads as 0, clamped
    EXPECT_EQ (state.tempo.get(), 30);
    // Text that does hold a number is converted, so a value stored as a string still reads as
    // 0.75.
    state.setValue ("gain", state.gain.getTraits(), "0.75");
    EXPECT_FLOAT_EQ (state.gain.get(), 0.75f);
    state.setValue ("locked", state.locked.getTraits(), juce::var());
    EXPECT_FALSE (state.locked.get());
}

TEST (Field, RangesClampWritesAndStoredValues)
{
    TestState state;
    state.tempo.set (400);
    // The clamp comes before the write, so the tree holds 300 and not 400.
    EXPECT_EQ ((int) state.slotFieldTree (0)["tempo"], 300);

    // The raw 12 stays in the tree, and the limit is applied when it is read, giving 30. Clamping
    // in set() alone would let such stored values through.
    state.setValue ("tempo", state.tempo.getTraits(), 12); // as an older session might hold
    EXPECT_EQ (state.tempo.get(), 30);

    // A range whose two ends are equal pins the field: false is clamped up to true.
    Field<bool> alwaysOn (state, "alwaysOn", true, traits (1, false), std::nullopt, std::pair { true, true });
    alwaysOn.set (false);
    EXPECT_TRUE (alwaysOn.get());
}

TEST (Field, SettingTheCurrentValueWritesNothingTakesNoCheckpointAndCallsNothing)
{
    TestState state;
    int calls = 0;
    state.tempo.onChange = [&] (int) { ++calls; };

    // The new value is compared with what the field reads as, not with what is stored. 120 is the
    // default, so nothing is written even though the tree has no tempo property.
    state.tempo.set (120, "Tempo");
    EXPECT_FALSE (state.slotFieldTree (0).hasProperty ("tempo"));
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (calls, 0);

    // A real change does all three things once: it writes, takes a checkpoint and calls back.
    state.tempo.set (140, "Tempo");
    EXPECT_EQ (state.undoCount(), 1);
    EXPECT_EQ (calls, 1);
}

TEST (Field, RefreshReportsOnlyRealChanges)
{
    TestState state;
    std::vector<juce::String> seen;
    state.name.onChange = [&] (juce::String v) { seen.push_back (v); };

    // The property goes from missing to present, but the field reads "none" before and after, so a
    // refresh has nothing to report.
    state.setValue ("name", state.name.getTraits(), "none"); // same as the default
    state.notifyAll();
    EXPECT_TRUE (seen.empty());

    state.setValue ("name", state.name.getTraits(), "Kit B");
    state.notifyAll();
    // The second refresh compares with the value last reported, not with the default, so "Kit B"
    // is reported once and not twice.
    state.notifyAll();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], "Kit B");

    state.setValue ("name", state.name.getTraits(), "kit b"); // texts compare case-sensitively
    state.notifyAll();
    EXPECT_EQ (seen.size(), 2u);
}

TEST (Field, MirrorFollowsEveryRefresh)
{
    TestState state;
    // The lambda is called on the spot, so the mirrored trait is already set when the field's
    // constructor receives its traits.
    Field<float> level (state, "level", 1.0f, [] {
        auto t = traits (1, false);
        t.mirrored = true;
        return t;
    }());
    auto mirror = level.getMirror();
    ASSERT_NE (mirror, nullptr);
    // The mirror holds the default before anything is written, so a reader never finds it without
    // a value.
    EXPECT_FLOAT_EQ (mirror->load(), 1.0f);

    level.set (0.5f);
    EXPECT_FLOAT_EQ (mirror->load(), 0.5f);
    // This write goes past the field, and the notifyAll below brings the mirror to 0.25. Code that
    // changes the trees directly has to refresh before it relies on a mirror.
    state.setValue ("level", level.getTraits(), 0.25);
    state.notifyAll();
    EXPECT_FLOAT_EQ (mirror->load(), 0.25f);
    // A field without the mirrored trait returns null, so callers must check before they load.
    EXPECT_EQ (state.tempo.getMirror(), nullptr);
}

TEST (Field, NotifyAllCallsFieldsInDeclarationOrderThenStateListeners)
{
    TestState state;
    std::vector<std::string> order;
    state.name.onChange = [&] (juce::String) { order.push_back ("name"); };
    state.gain.onChange = [&] (float) { order.push_back ("gain"); };
    state.addStateListener ([&] { order.push_back ("listener"); });

    // Gain is written before name on purpose. The expected order has name first, which shows that
    // callbacks follow declaration and not the order of writes.
    state.setValue ("gain", state.gain.getTraits(), 0.1);
    state.setValue ("name", state.name.getTraits(), "x");
    state.notifyAll();
    EXPECT_EQ (order, (std::vector<std::string> { "name", "gain", "listener" }));
}

TEST (State, TraitsOfAnUnlistedIdArePerSlotPresetUndoableSession)
{
    TestState state;
    const auto t = state.traitsOf ("neverRecorded");
    EXPECT_EQ (t, Traits::unlisted());
    EXPECT_EQ (t.scope, 1u);
    EXPECT_TRUE (t.perSlot && t.inPresets && t.undoable);
    EXPECT_FALSE (t.mirrored || t.pinDefault);
    EXPECT_EQ (t.tags, 0u);
    // Asking for the traits of an unknown id must not record it, so the id is still unlisted after
    // the queries above.
    EXPECT_FALSE (state.hasTraits ("neverRecorded"));
}

TEST (State, SetTraitsKeepsSlotPresetUndoAndTagsOnly)
{
    TestState state;
    // The scope of 2 comes back as 1 and the two flags before the tags come back false. The slot,
    // preset and undo flags and the tag value pass through unchanged.
    Traits given { 2, false, true, false, true, true, 1 };
    state.setTraits ("curve", given);
    const auto stored = state.traitsOf ("curve");
    EXPECT_EQ (stored, (Traits { 1, false, true, false, false, false, 1 }));
}

TEST (State, ResetTaggedResetsExactlyTheTaggedFieldsAndReportsOnlyChanges)
{
    TestState state;
    std::vector<std::string> changed;
    state.name.onChange = [&] (juce::String) { changed.push_back ("name"); };
    state.locked.onChange = [&] (bool) { changed.push_back ("locked"); };
    state.tempo.onChange = [&] (int) { changed.push_back ("tempo"); };

    state.name.set ("Custom");
    state.tempo.set (99);
    // The two sets above have already reported name and tempo. Clearing here leaves only what the
    // reset reports.
    changed.clear();

    RecordingObserver observer;
    state.setObserver (&observer);
    state.resetTagged (Tag::kit);

    EXPECT_EQ (state.name.get(), "none");
    EXPECT_FALSE (state.locked.get());
    EXPECT_EQ (state.tempo.get(), 99);
    EXPECT_EQ (changed, std::vector<std::string> { "name" }); // locked was already at its default
    // A tagged reset is not a bulk edit, so the observer hears nothing from it.
    EXPECT_TRUE (observer.begins.empty());
    EXPECT_EQ (state.undoCount(), 2); // the two sets above; the reset adds no step
}

TEST (State, FactoryDefaultsOfPresetScopeLeaveAppWideAndNonPresetFieldsAlone)
{
    TestState state;
    // The default is 4 and the factory value 8. They differ so that the check below can tell which
    // one was applied.
    Field<int> pads (state, "pads", 4, traits (1, true, false, 0, true), 8);
    state.name.set ("x");
    state.gain.set (0.9f);
    state.tempo.set (150);
    state.theme.set ("light");
    // With 2 stored, a result of 8 can come neither from the old value nor from the default.
    pads.set (2);

    RecordingObserver observer;
    state.setObserver (&observer);
    state.applyFactoryDefaults (FactoryScope::presets);

    EXPECT_EQ (state.name.get(), "none");
    EXPECT_FLOAT_EQ (state.gain.get(), 0.5f);
    EXPECT_EQ (pads.get(), 8); // the factory value, not the default
    // Tempo is not a preset field, so the preset scope leaves it at 150.
    EXPECT_EQ (state.tempo.get(), 150);
    EXPECT_EQ (state.theme.get(), "light");
    EXPECT_EQ (observer.begins, std::vector<int> { factoryDefaults });
    EXPECT_EQ (observer.ends, 1);

    // The session scope reaches further and returns tempo to 120, but the app-wide theme stays out
    // of its reach too.
    state.applyFactoryDefaults (FactoryScope::session);
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_EQ (state.theme.get(), "light");
    state.setObserver (nullptr);
}
} // namespace
} // namespace halvek::test
