// The automation slots of an instrument: field writes with undo, resolution against the loaded
// kit, parameter names and texts, kit swaps, the master link and the tick's two directions.
#include "params/automation/AutomationController.h"
#include "tests/params/automation/AutomationFixture.h"

namespace halvek::drums
{
namespace
{
// Runs a real controller on the fixture's state, slot parameters and links, with a test mixer
// whose values and recorded writes stand for the mix. Work reaches the controller in three ways:
// assign writes the automation field, a change of that field calls fieldChanged, and sync does one
// tick. Where a test wants bindings resolved at construction, it sets the field and publishes the
// kit before makeController. A kit published later is picked up by sync.
class AutomationControllerTest : public test::AutomationFixture
{
protected:
    std::unique_ptr<AutomationController> makeController()
    {
        // Both callbacks are set after construction, so infoChanges leaves out whatever the
        // constructor resolves. The field's callback holds a raw pointer to the controller, so the
        // field must not change once the controller is gone.
        auto made_ = std::make_unique<AutomationController> (state.automation, made.automation, surface, tables, &links, masterLink);
        made_->onParameterInfoChanged = [this] { ++infoChanges; };
        state.automation.onChange = [c = made_.get()] (juce::String) { c->fieldChanged(); };
        return made_;
    }

    // Reads the current table on each call, so a check made after a sync sees the newly resolved
    // targets.
    const ResolvedTarget& resolved (AutomationController& c, int slot)
    {
        return c.tables().current()->targets[static_cast<std::size_t> (slot)];
    }

    int infoChanges = 0;
};

TEST_F (AutomationControllerTest, AssigningWritesTheFieldAsOneUndoStepAndResolves)
{
    kitHost.publish (&kit);
    auto automation = makeController();

    automation->assign ("bus:vazez.volume", 3);
    // A line of the field holds the zero-based slot, the target and the label, separated by tabs.
    EXPECT_EQ (state.automation.get(), "3\tbus:vazez.volume\tVazez Volume");
    EXPECT_EQ (state.undoLabels(), juce::StringArray ({ "Automation" }));
    EXPECT_EQ (automation->slotOf ("bus:vazez.volume"), 3);
    EXPECT_EQ (automation->labelOf (3), "Vazez Volume");
    EXPECT_EQ (automation->binding (3).boundTarget, "bus:vazez.volume");
    EXPECT_EQ (nameOf (3), "Vazez Volume");
    EXPECT_GE (infoChanges, 1);

    automation->assign ("master.volume", 5);
    // The refused target adds no undo step, so the count stays at the one from the first
    // assignment.
    EXPECT_EQ (state.undoLabels().size(), 1);

    automation->assign ("bus:vazez.volume", -1);
    EXPECT_EQ (state.automation.get(), "");
    EXPECT_EQ (automation->slotOf ("bus:vazez.volume"), -1);
    // A free slot falls back to a name counted from one, so slot 3 is "Automation 4".
    EXPECT_EQ (nameOf (3), "Automation 4");
}

TEST_F (AutomationControllerTest, ResolvingTurnsBindingsIntoIndicesRangesAndFlags)
{
    state.automation.set ("0\tbus:vazez.pan\tP\n1\tpiece:tom2.send:plate\tS\n2\treturn:plate.mute\tM\n"
                          "3\tbus:kick.send:gone\tX\n4\tbus:gone.volume\tG\n5\tpiece:snare.pitch\tD");
    kitHost.publish (&kit);
    auto automation = makeController();

    const auto& pan = resolved (*automation, 0);
    EXPECT_TRUE (pan.active);
    EXPECT_TRUE (pan.stereo);
    EXPECT_EQ (pan.scope, mixer::scopeBus);
    EXPECT_EQ (pan.what, static_cast<int> (mixer::What::pan));
    // The index is the bus's position in the kit, and a target that involves no return carries -1
    // as its return index.
    EXPECT_EQ (pan.channelIndex, 1);
    EXPECT_EQ (pan.returnIndex, -1);
    EXPECT_EQ (pan.range.start, -1.0f);

    const auto& send = resolved (*automation, 1);
    EXPECT_TRUE (send.active);
    EXPECT_FALSE (send.stereo);
    // A send needs two indices: the piece that sends and the return that receives.
    EXPECT_EQ (send.channelIndex, 3);
    EXPECT_EQ (send.returnIndex, 1);

    EXPECT_TRUE (resolved (*automation, 2).active);
    // For a return target, channelIndex holds the position among the returns, the same 1 that the
    // send above has as returnIndex.
    EXPECT_EQ (resolved (*automation, 2).channelIndex, 1);

    // A send whose return is missing is inactive even though the bus exists.
    EXPECT_FALSE (resolved (*automation, 3).active);
    // boundTarget stays empty for an unresolved slot, although the field still holds its text.
    EXPECT_EQ (automation->binding (3).boundTarget, "");
    EXPECT_FALSE (resolved (*automation, 4).active);

    const auto& pitch = resolved (*automation, 5);
    EXPECT_TRUE (pitch.active);
    EXPECT_EQ (pitch.scope, mixer::scopePiece);
    EXPECT_EQ (pitch.channelIndex, 1);
    EXPECT_EQ (pitch.range.start, -12.0f);
    EXPECT_FLOAT_EQ (pitch.range.interval, 0.01f);

    // The table carries the generation of the kit it was resolved against, because its indices are
    // valid for that kit alone.
    EXPECT_EQ (automation->tables().current()->kitGeneration, kitHost.generation());
}

TEST_F (AutomationControllerTest, ABindingWithoutItsChannelStaysInactiveUntilAKitHasIt)
{
    state.automation.set ("3\tbus:vazez.volume\tVazez Volume");
    auto otherKit = kit;
    // Drops the second bus, vazez, which the stored binding names.
    otherKit.buses.erase (otherKit.buses.begin() + 1);
    kitHost.publish (&otherKit);
    // The mixer has its own kit pointer, so it has to be switched together with the published kit.
    mixer.kit = &otherKit;
    auto automation = makeController();

    EXPECT_FALSE (resolved (*automation, 3).active);
    EXPECT_EQ (nameOf (3), "Automation 4");
    // Without a resolved range the text is a plain percentage of the normalised value.
    EXPECT_EQ (textOf (3, 0.5f), "50 %");
    // The unresolved binding stays in the field, which is what lets a later kit take it up again.
    EXPECT_EQ (state.automation.get(), "3\tbus:vazez.volume\tVazez Volume");

    // The tick resolves after a kit swap.
    kitHost.publish (&kit);
    mixer.kit = &kit;
    automation->sync();
    EXPECT_TRUE (resolved (*automation, 3).active);
    EXPECT_EQ (automation->resolvedGeneration(), kitHost.generation());
    EXPECT_EQ (nameOf (3), "Vazez Volume");
    // The volume range runs from -60 to 12 dB, 72 dB wide, so -6 dB lies 54 dB above the bottom,
    // at 54/72.
    EXPECT_EQ (textOf (3, 54.0f / 72.0f), "-6.0 dB");
    EXPECT_FLOAT_EQ (base (*made.automation[3]).getValueForText ("-6.0 dB"), 54.0f / 72.0f);
}

TEST_F (AutomationControllerTest, WithoutAKitEverySlotIsInactiveAndTheTableNamesNoKit)
{
    state.automation.set ("0\tbus:kick.volume\tK");
    auto automation = makeController();
    EXPECT_FALSE (resolved (*automation, 0).active);
    EXPECT_EQ (automation->tables().current()->kitGeneration, 0u);
}

TEST_F (AutomationControllerTest, KindsTheAudioThreadCannotApplyStayInactiveWhateverTheTextSays)
{
    // Writing the field directly bypasses the refusals in assign, so resolving has to turn these
    // kinds away itself.
    state.automation.set ("0\tbus:kick.output\tO\n1\tpiece:snare.pitchMode\tM\n2\tmaster.volume\tV\n3\tbus:kick.decay\tD");
    kitHost.publish (&kit);
    auto automation = makeController();
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE (resolved (*automation, slot).active) << slot;
}

TEST_F (AutomationControllerTest, ResolvingMovesTheParameterToTheStateValueAndBindsTheMaster)
{
    mixer.values["bus:kick.volume"] = -6.0f;
    state.automation.set ("0\tbus:kick.volume\tK");
    kitHost.publish (&kit);
    auto automation = makeController();

    EXPECT_FLOAT_EQ (hostValue (0), 54.0f / 72.0f);
    // Both remembered values start at the resolved position, so a first tick has no difference to
    // take for a move.
    EXPECT_FLOAT_EQ (automation->binding (0).lastStateValue, 54.0f / 72.0f);
    EXPECT_FLOAT_EQ (automation->binding (0).lastHostValue, 54.0f / 72.0f);
    // The master link is bound to the output parameter although no slot names it.
    EXPECT_EQ (links.link (masterLink).target.load(), made.output);
}

TEST_F (AutomationControllerTest, TheTickMovesStateChangesToTheHostAndHostChangesToTheState)
{
    mixer.values["bus:kick.volume"] = 0.0f;
    state.automation.set ("0\tbus:kick.volume\tK");
    kitHost.publish (&kit);
    auto automation = makeController();
    // The listener is attached after the controller is built, so the gestures counted below come
    // from sync.
    test::HostEar ear (processor);

    // The state moved: the host hears it inside a gesture.
    mixer.values["bus:kick.volume"] = -12.0f;
    automation->sync();
    EXPECT_FLOAT_EQ (hostValue (0), 48.0f / 72.0f);
    // The two entries are the begin and the end of a single gesture.
    EXPECT_EQ (ear.gestures.size(), 2u);
    // The host value that sync has just set must not come back as a write to the mixer.
    EXPECT_TRUE (mixer.writes.empty());

    // The host moved: the state is written quietly.
    setHostValue (0, 36.0f / 72.0f);
    mixer.writes.clear();
    automation->sync();
    ASSERT_EQ (mixer.writes.size(), 1u);
    // Halfway along the 72 dB range is 36 dB above -60, which gives -24 dB.
    EXPECT_FLOAT_EQ (mixer.writes[0].value, -24.0f);
    EXPECT_EQ (mixer.writes[0].label, "Kick Volume");

    // Nothing moved: nothing is written either way.
    ear.changes.clear();
    automation->sync();
    EXPECT_EQ (mixer.writes.size(), 1u);
    EXPECT_TRUE (ear.changes.empty());

    // A drag in progress owns the gesture.
    automation->binding (0).gestureActive = true;
    ear.gestures.clear();
    mixer.values["bus:kick.volume"] = -30.0f;
    automation->sync();
    // The value still follows the state during a drag, from -30 dB to 30/72; only the begin and
    // end are left out, as the drag has already opened its gesture.
    EXPECT_FLOAT_EQ (hostValue (0), 30.0f / 72.0f);
    EXPECT_TRUE (ear.gestures.empty());
}

TEST_F (AutomationControllerTest, HostMovesReachTheStateWithoutUndoSteps)
{
    // A mixer that keeps its values in the state with the caller's undo label, as the mixer host does.
    struct StateMixer : test::TestMixer
    {
        void setValue (const mixer::ParameterAddress& a, const juce::String& l, float v) override
        {
            // The base call keeps recording into writes, which the count below relies on.
            TestMixer::setValue (a, l, v);
            state->mix.set (juce::String (v), l);
        }
        drums::PluginState* state = nullptr;
    } stateMixer;
    stateMixer.kit = &kit;
    stateMixer.state = &state;
    // Replaces the fixture's mixer on the surface, and has to come before the controller resolves
    // its slots against it.
    surface.attach ({ &kitHost, nullptr, nullptr, &stateMixer });

    state.automation.set ("0\tbus:kick.mute\tK\n1\tbus:kick.volume\tV");
    kitHost.publish (&kit);
    auto automation = makeController();
    // Counted after setup, so steps made by setting the field do not matter.
    const int stepsBefore = state.undoCount();

    for (int tick = 0; tick < 50; ++tick)
    {
        setHostValue (0, (float) (tick % 2));
        setHostValue (1, (float) tick / 50.0f);
        automation->sync();
    }
    // The mute is sent 0 on tick 0, the value it already has, so it gives 49 writes; the volume
    // gives 50, together 99.
    EXPECT_EQ (stateMixer.writes.size(), 99u) << "the volume moved every tick, the mute from the second on";
    EXPECT_EQ (state.undoCount(), stepsBefore);
    // Suppressing undo must end with each tick, or the user's write below would leave no step
    // either.
    EXPECT_FALSE (state.isRestoring());

    // The same write made by the user is a step of its own.
    surface.setStateValue ("bus:kick.volume", -6.0f);
    EXPECT_EQ (state.undoCount(), stepsBefore + 1);
}

TEST_F (AutomationControllerTest, UndoAndSlotSwitchesReplaceTheLiveTable)
{
    kitHost.publish (&kit);
    auto automation = makeController();
    automation->assign ("bus:kick.volume", 1);
    automation->assign ("bus:kick.volume", 2);
    EXPECT_EQ (automation->slotOf ("bus:kick.volume"), 2);

    // Undo changes the field without going through assign, so the live table follows only because
    // the field's callback reaches the controller.
    state.undo();
    EXPECT_EQ (automation->slotOf ("bus:kick.volume"), 1);
    EXPECT_EQ (automation->binding (1).boundTarget, "bus:kick.volume");
    // The slot left behind must be unbound as well, or two slots would drive the same volume.
    EXPECT_EQ (automation->binding (2).boundTarget, "");
}
} // namespace
} // namespace halvek::drums
