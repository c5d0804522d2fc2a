// The state's parameter backend and State::attach over real parameter sets: stored form, apply,
// traits, factory defaults, slots, gestures as undo steps and session round trips.
#include "core/state/State.h"
#include "params/factories/ParameterFactories.h"
#include "params/sets/GestureWatch.h"
#include "params/sets/ParamSetBackend.h"
#include "tests/params/support/BareProcessor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace halvek
{
namespace
{
// Four trait sets for the behaviours under test. Transient values stay out of snapshots and
// sessions, global ones are stored but make no undo step, slotUndoTraits adds the undo step, and
// presetTraits marks what a reset of the presets scope reaches.
constexpr Traits transientTraits { 2, false, false, false, false, false, 0 };
constexpr Traits globalTraits { 1, false, false, false, false, false, 0 };
constexpr Traits slotUndoTraits { 1, true, false, true, false, false, 0 };
constexpr Traits presetTraits { 1, true, true, false, false, false, 0 };

// Reads the normalised value through the base class, because JUCE's float parameter hides
// getValue.
float valueOf (const juce::AudioProcessorParameter& p) { return p.getValue(); }

// Two parameter sets on two processors share one State, as a host list and an internal list would.
// The constructor doesn't attach them, so a test can change values first or attach one set at a
// time.
class ParamSetBackendTest : public ::testing::Test
{
protected:
    ParamSetBackendTest()
    {
        // Its range is 0 to 1, so plain and normalised values are the same in the tests that use
        // it.
        volume = hostSet.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "volume", 1 }, "Volume",
                                                                           0.0f, 1.0f, 0.5f),
                              transientTraits);
        bypass = hostSet.add (params::toggle ("bypass", "Bypass", false, "Off", "On"), globalTraits);

        output = internalSet.add (drums::levelParameter ("output", "Output", 12.0f, 0.0f), slotUndoTraits);
        rules = internalSet.add (params::choice ("rules", "Rules", { "Classic", "Natural", "Monophonic" }, 1), slotUndoTraits);
        // A factory default away from the default shows which of the two a reset used.
        speed = internalSet.add (params::makeFloat ("speed", "Speed", { 50.0f, 250.0f, 1.0f }, 160.0f, "ms", 0, 100.0f),
                                 slotUndoTraits);
        // A copy that differs from its neighbours only in the tag, so a tagged reset that also
        // reaches them would show.
        auto tagged = slotUndoTraits;
        tagged.tags = 1u;
        kitSwitch = internalSet.add (params::toggle ("kitSwitch", "Kit Switch", false, "Off", "On"), tagged);
        // The default is off but the factory default, the last argument of toggle, is on, so the
        // two kinds of reset give opposite results.
        preset = internalSet.add (params::toggle ("preset", "Preset", false, "Off", "On", true), presetTraits);
    }

    // The host set goes first; snapshots and forEach list the parameters in the order of
    // attaching.
    void attachBoth()
    {
        state.attach (hostSet);
        state.attach (internalSet);
    }

    // The cast is dereferenced unchecked, so a test must attach a set before it calls this.
    detail::ParamSetBackend& backend() { return *dynamic_cast<detail::ParamSetBackend*> (state.parameterBackend()); }

    // The bytes as a host would save them, ready to be passed to readSession.
    juce::MemoryBlock session()
    {
        juce::MemoryBlock block;
        state.writeSession (block);
        return block;
    }

    // The processors come before the sets that refer to them. The parameter pointers below are
    // borrowed and stay valid only as long as the processors.
    test::BareProcessor hostProcessor, internalProcessor;
    ParamSet hostSet { hostProcessor }, internalSet { internalProcessor };
    juce::AudioParameterFloat* volume = nullptr;
    params::Toggle* bypass = nullptr;
    juce::AudioParameterFloat* output = nullptr;
    params::Choice* rules = nullptr;
    params::Float* speed = nullptr;
    params::Toggle* kitSwitch = nullptr;
    params::Toggle* preset = nullptr;
    // Declared last: the state's gesture relays must go before the parameters they listen to.
    State state { "TEST", 6, 2, 0 };
};

TEST_F (ParamSetBackendTest, SnapshotStoresChoicesByTextOthersByPlainValueAndNoTransients)
{
    attachBoth();
    output->setValueNotifyingHost (output->convertTo0to1 (-6.0f));

    const auto stored = backend().snapshot();
    EXPECT_TRUE (stored.hasType ("PARAMS"));
    juce::StringArray ids;
    for (const auto& child : stored)
    {
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child.getPropertyName (0), juce::Identifier ("id"));
        EXPECT_EQ (child.getPropertyName (1), juce::Identifier ("value"));
        ids.add (child["id"]);
    }
    // The order of attaching, then of adding, with volume left out because it is transient.
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "output", "rules", "speed", "kitSwitch", "preset" }));
    EXPECT_EQ (stored.getChildWithProperty ("id", "rules")["value"], juce::var ("Natural"));
    // Numbers are kept in plain units and as numbers, so the stored value is -6 dB and not its
    // normalised 0.75.
    EXPECT_TRUE (stored.getChildWithProperty ("id", "output")["value"].isDouble());
    EXPECT_NEAR ((double) stored.getChildWithProperty ("id", "output")["value"], -6.0, 1e-5);
    // Attaching has already moved speed from its default of 160 to its factory default of 100.
    EXPECT_DOUBLE_EQ ((double) stored.getChildWithProperty ("id", "speed")["value"], 100.0);
}

// Two fills differ exactly when a stored parameter moved; a transient one is not in them.
TEST_F (ParamSetBackendTest, FilledValuesChangeWithEveryStoredParameterAndNoTransientOne)
{
    attachBoth();
    std::vector<float> first, now;
    backend().fillValues (first);
    // There is one float per stored parameter, so the vector can stand in for a snapshot when only
    // a change has to be detected.
    EXPECT_EQ (first.size(), (size_t)backend().snapshot().getNumChildren());

    volume->setValueNotifyingHost (0.9f);
    backend().fillValues (now);
    EXPECT_EQ (now, first) << "transient";

    for (auto* p : {(juce::RangedAudioParameter*)bypass, (juce::RangedAudioParameter*)rules,
                    (juce::RangedAudioParameter*)preset})
    {
        const float was = p->getValue();
        // Goes to the end farther from the current value, which guarantees a move: the choice at
        // 0.5 goes to 1, and a toggle flips.
        p->setValueNotifyingHost (was > 0.5f ? 0.0f : 1.0f);
        backend().fillValues (now);
        EXPECT_NE (now, first) << p->getParameterID();
        p->setValueNotifyingHost (was);
        backend().fillValues (now);
        EXPECT_EQ (now, first) << p->getParameterID() << " back";
    }
}

// A stored choice may be an item's text, a number or a number as text. Fractions become whole, so
// "1.6" gives 2, and spaces around a number are ignored. Unknown text, an index such as 9 or -1,
// and "1e400", which is too large for a double, give the default, index 1.
TEST_F (ParamSetBackendTest, ChoiceStoredValuesFindTheirItemOrFallBackToTheDefault)
{
    attachBoth();
    struct Case { juce::var stored; int index; };
    const Case cases[] = {
        { "Natural", 1 }, { "Monophonic", 2 }, { "1", 1 }, { 1.0, 1 }, { "1.6", 2 }, { " 2 ", 2 }, { 0, 0 },
        { 2.5, 2 }, { "x7", 1 }, { 9, 1 }, { -1, 1 }, { "natural", 1 }, { "", 1 }, { "1e400", 1 },
    };
    for (const auto& c : cases)
    {
        // Starts each case at item 0, so an expected 1 or 2 can only come from the call to set.
        rules->setValueNotifyingHost (0.0f);
        EXPECT_TRUE (backend().set ("rules", c.stored));
        EXPECT_EQ (rules->getIndex(), c.index) << c.stored.toString();
    }
}

TEST_F (ParamSetBackendTest, NumbersThatAreNotFiniteGiveTheDefault)
{
    attachBoth();
    // Moves the output to -60 dB first, so that finding it at its default of 0 dB proves that the
    // NaN was replaced and not merely ignored.
    output->setValueNotifyingHost (0.0f);
    backend().set ("output", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ (valueOf (*output), output->convertTo0to1 (0.0f));
}

// A parameter missing from the tree takes its default, not its factory default: speed ends at 160,
// where attaching would have given 100. Transient ones are skipped, so volume keeps 0.9.
TEST_F (ParamSetBackendTest, ApplyOfAnEmptyTreeResetsStoredParametersAndKeepsTransientOnes)
{
    attachBoth();
    volume->setValueNotifyingHost (0.9f);
    bypass->setValueNotifyingHost (1.0f);
    output->setValueNotifyingHost (0.1f);
    rules->setValueNotifyingHost (1.0f);
    speed->setValueNotifyingHost (1.0f);

    backend().apply (juce::ValueTree ("PARAMS"));
    EXPECT_FLOAT_EQ (valueOf (*volume), 0.9f);
    EXPECT_FLOAT_EQ (valueOf (*bypass), 0.0f);
    EXPECT_NEAR (valueOf (*output), 60.0f / 72.0f, 1e-6f);
    EXPECT_EQ (rules->getIndex(), 1);
    EXPECT_FLOAT_EQ (speed->get(), 160.0f);
}

TEST_F (ParamSetBackendTest, SetTellsTheHostOnlyOfChangesAndIgnoresTransientAndUnknownIds)
{
    attachBoth();
    test::HostEar ear (internalProcessor);
    // Speed is already at 100 after attaching, so this call succeeds without a notification. Only
    // the move to 200, given here as text, reaches the host.
    EXPECT_TRUE (backend().set ("speed", 100.0));
    EXPECT_TRUE (ear.changes.empty());
    EXPECT_TRUE (backend().set ("speed", "200"));
    EXPECT_EQ (ear.changes.size(), 1u);
    EXPECT_FLOAT_EQ (speed->get(), 200.0f);

    // The return value tells whether the id names a stored parameter, not whether its value
    // changed.
    EXPECT_FALSE (backend().set ("volume", 0.1));
    EXPECT_FLOAT_EQ (valueOf (*volume), 0.5f);
    EXPECT_FALSE (backend().set ("nothing", 1.0));
}

// Unlike set, find also reaches transient parameters. Ids are case-sensitive, and plainValueOf
// turns a choice text into its index, here 2, and hands a number through when the id is unknown.
TEST_F (ParamSetBackendTest, FindAndPlainValueOfWorkById)
{
    attachBoth();
    EXPECT_EQ (backend().find ("rules"), rules);
    EXPECT_EQ (backend().find ("volume"), volume);
    EXPECT_EQ (backend().find ("Rules"), nullptr);
    EXPECT_FLOAT_EQ (backend().plainValueOf ("rules", "Monophonic"), 2.0f);
    EXPECT_NEAR (backend().plainValueOf ("output", -6.0), -6.0f, 1e-4f);
    EXPECT_FLOAT_EQ (backend().plainValueOf ("nothing", 3.5), 3.5f);
}

TEST_F (ParamSetBackendTest, ForEachGivesEveryParameterWithItsTraitsAndFactoryDefault)
{
    attachBoth();
    juce::StringArray ids;
    backend().forEach ([&] (juce::RangedAudioParameter& p, std::optional<Traits> traits, std::optional<float> factory) {
        ids.add (p.getParameterID());
        EXPECT_TRUE (traits.has_value());
        EXPECT_TRUE (factory.has_value());
        if (p.getParameterID() == "speed")
        {
            // Factory defaults are passed normalised: (100 - 50) / (250 - 50) = 0.25.
            EXPECT_FLOAT_EQ (*factory, 0.25f);
        }
    });
    EXPECT_EQ (ids, juce::StringArray ({ "volume", "bypass", "output", "rules", "speed", "kitSwitch", "preset" }));
}

TEST_F (ParamSetBackendTest, AttachRecordsTraitsAndTheFirstRegistrationWins)
{
    test::BareProcessor extraProcessor;
    ParamSet extra (extraProcessor);
    // Sets flags that an attached parameter can't keep, so the test shows which of them attach
    // overrides.
    Traits odd { 7, true, true, false, true, true, 1u };
    extra.add (params::toggle ("odd", "Odd", false, "Off", "On"), odd);
    // Reuses an id from the host set with other traits; as this set is attached last, its traits
    // must lose.
    extra.add (params::toggle ("bypass", "Bypass again", false, "Off", "On"), slotUndoTraits);

    attachBoth();
    state.attach (extra);

    EXPECT_EQ (state.traitsOf ("volume"), transientTraits);
    EXPECT_EQ (state.traitsOf ("bypass"), globalTraits);
    EXPECT_EQ (state.traitsOf ("output"), slotUndoTraits);
    const Traits recorded { 1, true, true, false, false, false, 1u }; // session, never mirrored or pinned
    EXPECT_EQ (state.traitsOf ("odd"), recorded);
    EXPECT_FALSE (state.hasTraits ("unknown"));
}

TEST_F (ParamSetBackendTest, AttachAppliesSessionFactoryDefaultsToStoredParametersOnly)
{
    // Both values are moved before attaching. The stored one is then overwritten by its factory
    // default, while the transient one keeps what was set.
    volume->setValueNotifyingHost (0.9f);
    speed->setValueNotifyingHost (speed->convertTo0to1 (160.0f));
    attachBoth();
    EXPECT_FLOAT_EQ (speed->get(), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (*volume), 0.9f);
}

TEST_F (ParamSetBackendTest, AfterTwoAttachesEverySlotHoldsTheSecondAttachesSnapshot)
{
    state.attach (hostSet);
    // Slot 1 isn't the active one, yet it is filled too, so switching to it later finds a value
    // for each stored parameter.
    EXPECT_TRUE (state.slotParamTree (1).isEquivalentTo (backend().snapshot()));
    state.attach (internalSet);
    const auto current = backend().snapshot();
    // The second attach brings new parameters, so the slots' earlier snapshots would lack them;
    // each slot has to be filled again from the current values.
    for (int slot = 0; slot < state.slotCount(); ++slot)
        EXPECT_TRUE (state.slotParamTree (slot).isEquivalentTo (current)) << slot;
    EXPECT_EQ (backend().sets().size(), 2u);
}

TEST_F (ParamSetBackendTest, AGestureOnAnUndoableParameterIsOneUndoStepNamedAfterIt)
{
    attachBoth();
    // A gesture that changes nothing must not leave an empty undo step.
    output->beginChangeGesture();
    output->endChangeGesture();
    EXPECT_EQ (state.undoCount(), 0);

    const float before = valueOf (*output);
    output->beginChangeGesture();
    // Two changes within one gesture form a single step, so undo returns to the value from before
    // the gesture and not to 0.2.
    output->setValueNotifyingHost (0.2f);
    output->setValueNotifyingHost (0.3f);
    output->endChangeGesture();
    ASSERT_EQ (state.undoCount(), 1);
    EXPECT_EQ (state.undoLabels()[0], "Output");

    state.undo();
    EXPECT_FLOAT_EQ (valueOf (*output), before);
    state.redo();
    // The parameter holds legal steps of 0.1 dB, so the expected value takes the same trip through
    // the plain value before it is compared.
    EXPECT_FLOAT_EQ (valueOf (*output), output->convertTo0to1 (output->convertFrom0to1 (0.3f)));
}

// A host thread starts a drag (JUCE holds the parameter's listener lock while it tells the
// listeners) while another thread, holding the state's lock, sets that parameter (which needs the
// listener lock): the drag gives up its undo step rather than wait for the state forever.
TEST_F (ParamSetBackendTest, ADragStartedWhileTheStateSetsTheParameterDoesNotDeadlock)
{
    attachBoth();
    // Pauses the drag inside JUCE's listener call, with the listener lock held, until the other
    // thread owns the state's lock. This forces the one interleaving in which each thread holds
    // what the other needs.
    struct Signal : juce::AudioProcessorParameter::Listener
    {
        std::promise<void> inGesture;
        std::shared_future<void> stateLocked;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            // Only the start of a gesture counts, since a promise can be fulfilled only once.
            if (! starting)
                return;
            inGesture.set_value();
            stateLocked.wait(); // the relay runs after this, with the state's lock taken
        }
    } signal;
    std::promise<void> locked;
    signal.stateLocked = locked.get_future().share();
    output->addListener (&signal); // told before the relay (JUCE calls the newest first)
    const auto inGesture = signal.inGesture.get_future().share();

    // Takes the state's lock first, then waits until the drag is inside its listener call, and
    // only then sets the value. In any other order the two threads might never overlap.
    auto setter = std::async (std::launch::async, [&] {
        const juce::ScopedLock sl (state.getLock());
        locked.set_value();
        inGesture.wait();
        output->setValueNotifyingHost (0.25f);
    });
    auto drag = std::async (std::launch::async, [&] { output->beginChangeGesture(); });

    // The wait is generous so that a slow machine isn't mistaken for a deadlock. If the first wait
    // runs out, the second is skipped.
    const bool finished = setter.wait_for (std::chrono::seconds (20)) == std::future_status::ready
                          && drag.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    if (! finished)
    {
        ADD_FAILURE() << "the drag and the state's setter deadlocked";
        // Returning would hang instead, because the destructor of a future from std::async waits
        // for its thread.
        std::_Exit (1); // the threads can never be joined
    }
    // Removed before the gesture ends, so the signal, a local object, gets no further calls.
    output->removeListener (&signal);
    output->endChangeGesture();
    EXPECT_FLOAT_EQ (valueOf (*output), output->convertTo0to1 (output->convertFrom0to1 (0.25f)));
    EXPECT_EQ (state.undoCount(), 0); // the drag left no step
}

// The value does change inside the gesture, so the missing undo step is due to the traits and not
// to an empty gesture.
TEST_F (ParamSetBackendTest, GesturesOnParametersThatAreNotUndoableLeaveNoStep)
{
    attachBoth();
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (1.0f);
    bypass->endChangeGesture();
    EXPECT_EQ (state.undoCount(), 0);
}

// Each reset must leave the others' parameters alone. Speed is parked at its upper end, 250, and
// is checked after both resets, as it has neither the kit tag nor a place in presets.
TEST_F (ParamSetBackendTest, ResetTaggedAndPresetFactoryDefaultsTouchOnlyTheirParameters)
{
    attachBoth();
    kitSwitch->setValueNotifyingHost (1.0f);
    speed->setValueNotifyingHost (1.0f);
    preset->setValueNotifyingHost (0.0f);

    state.resetTagged (Tag::kit);
    EXPECT_FLOAT_EQ (valueOf (*kitSwitch), 0.0f);
    EXPECT_FLOAT_EQ (speed->get(), 250.0f);

    // The preset switch goes to its factory default, on, although its plain default is off.
    state.applyFactoryDefaults (FactoryScope::presets);
    EXPECT_FLOAT_EQ (valueOf (*preset), 1.0f);
    EXPECT_FLOAT_EQ (speed->get(), 250.0f);
}

// Slot 0 holds -6 dB with the default rule and slot 1 holds 3 dB with the first rule. The session
// is saved while slot 1 is active, so the active slot has to be restored as well.
TEST_F (ParamSetBackendTest, ASessionRoundTripRestoresBothSlotsParameters)
{
    attachBoth();
    output->setValueNotifyingHost (output->convertTo0to1 (-6.0f));
    state.selectSlot (1);
    output->setValueNotifyingHost (output->convertTo0to1 (3.0f));
    rules->setValueNotifyingHost (0.0f);
    volume->setValueNotifyingHost (0.7f);
    const auto saved = session();

    // Spoils the values of both slots and leaves slot 0 active, so each later check can pass only
    // if the session was really read.
    output->setValueNotifyingHost (0.0f);
    rules->setValueNotifyingHost (1.0f);
    volume->setValueNotifyingHost (0.1f);
    state.selectSlot (0);
    output->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (state.readSession (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (state.activeSlot(), 1);
    EXPECT_NEAR (output->get(), 3.0f, 1e-4f);
    EXPECT_EQ (rules->getIndex(), 0);
    EXPECT_FLOAT_EQ (valueOf (*volume), 0.1f); // transient: never saved, never restored

    state.selectSlot (0);
    EXPECT_NEAR (output->get(), -6.0f, 1e-4f);
    EXPECT_EQ (rules->getIndex(), 1);
    // Also looks at the stored trees, since a transient value saved there by mistake wouldn't show
    // in the live parameter.
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_FALSE (state.slotParamTree (slot).getChildWithProperty ("id", "volume").isValid());
}

TEST_F (ParamSetBackendTest, ARestoreFromAHostThreadSetsTheActiveSlotsParametersAtOnce)
{
    attachBoth();
    output->setValueNotifyingHost (output->convertTo0to1 (-12.0f));
    rules->setValueNotifyingHost (1.0f);
    const auto saved = session();
    output->setValueNotifyingHost (output->convertTo0to1 (6.0f));
    rules->setValueNotifyingHost (0.0f);

    bool accepted = false;
    // Plays the part of a host that restores on a thread of its own. The join makes it safe to
    // read accepted afterwards.
    std::thread host ([&] { accepted = state.readSession (saved.getData(), (int) saved.getSize()); });
    host.join();
    EXPECT_TRUE (accepted);
    // Checked before the message loop runs, so the restore can't have put this work off to the
    // message thread.
    EXPECT_NEAR (output->get(), -12.0f, 1e-4f);
    EXPECT_EQ (rules->getIndex(), 2);

    // Lets any work that the restore posted to the message thread run, to show that it doesn't
    // change the value again.
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_NEAR (output->get(), -12.0f, 1e-4f);
}

// The gesture counts as an edit even though no value is set in it. While it runs, takeEdited stays
// true however often it is asked; after the end it is true once more, so a gesture that began and
// ended between two polls isn't missed.
TEST (GestureWatch, ReportsARunningGestureAndAnEndedOneExactlyOnce)
{
    test::BareProcessor processor;
    ParamSet set (processor);
    auto* p = set.add (params::toggle ("curve", "Curve", false, "Off", "On"));
    GestureWatch watch;
    p->addListener (&watch);

    EXPECT_FALSE (watch.takeEdited());
    p->beginChangeGesture();
    EXPECT_TRUE (watch.active.load());
    EXPECT_TRUE (watch.takeEdited());
    EXPECT_TRUE (watch.takeEdited());
    p->endChangeGesture();
    EXPECT_FALSE (watch.active.load());
    EXPECT_TRUE (watch.takeEdited());
    EXPECT_FALSE (watch.takeEdited());
    // The watch is destroyed before the processor, so it has to be taken off the parameter while
    // both still exist.
    p->removeListener (&watch);
}
} // namespace
} // namespace halvek
