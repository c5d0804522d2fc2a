// The skin view's controls driven as a user drives them: pointer events through a window's peer,
// over a processor playing the render kit, checked against the state and the rendered output.
#include "editor/look/Dialog.h"
#include "skin/view/InsertMoves.h"
#include "skin/view/StateWiring.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/SheetSlider.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"

#include <optional>

namespace halvek::drums::testing
{
namespace
{
// A desktop window holding the view at its origin, so window and view points agree.
struct ViewWindow : test::SkinViewWindow
{
    // Declare the view before its window in a test: locals are destroyed in reverse order, so the
    // window goes first and is never left holding a view that is gone.
    explicit ViewWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
};

// Linear amplitude factor of a level in decibels: 0 dB gives 1, 20 dB gives 10 and 6 dB gives
// about 1.995.
float gainOf (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

// Tests build a page with page(), read it with readSkin(), show it in a ViewWindow, drive it with
// the window's mouse and then check the processor's surface, undo list or rendered output.
class SkinViewInteractionTest : public SkinViewTest
{
protected:
    // One page: a knob on the close bus's volume, a kick mute button, a page button, and what a
    // test adds.
    std::string page (const std::string& extra = {}) const
    {
        // `extra` is spliced in straight after the last element of the main page, so it has to
        // begin with a comma and hold complete elements. With the default empty string the list
        // simply closes there.
        return R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
                {"type": "filmstrip", "id": "knob", "image": "knob", "at": [20, 60], "bind": "bus:close.volume"},
                {"type": "button", "id": "mute", "image": "lamp", "at": [150, 10], "bind": "piece:kick.mute"},
                {"type": "button", "id": "toMixer", "image": "tab", "at": [10, 10], "set": "ui.page=mixer"})"
               + extra + R"(]},
            {"id": "mixer", "elements": [{"type": "button", "id": "back", "image": "tab", "at": [10, 10], "set": "ui.page=main"}]}])";
    }

    // The master's left channel 500 frames into a soft kick, after the mix has settled.
    float kickLevelNow()
    {
        // These frames are rendered and thrown away, so that a gain or mute changed just before
        // has settled and does not colour the level read below.
        run (*processor, 4096, 256);
        const auto out = run (*processor, 1024, 256, { noteOn (100, RenderKit::kickNote, 30) });
        // The note starts at frame 100 of this run, so index 600 is 500 frames into the kick.
        const float level = out[0][600];
        // Renders past the end of the kick's sample, so that its tail does not add to the level
        // the next call reads.
        run (*processor, RenderKit::sampleFrames + 1024, 1024);
        return level;
    }

    // The newest step is the last entry, which is why the tests compare the size before and after
    // and then read the last label.
    juce::StringArray undoLabels() const { return processor->state_.undoLabels(); }

    // The open menu's row at the path; fails the test when there is none.
    static const e2e::MenuEntry* openRow (const juce::String& path)
    {
        // Rows of a submenu are matched by their full path, with the levels joined by a slash. The
        // pointer returned refers into the list of entries, so use it before that list changes.
        for (const auto& entry : e2e::openMenuEntries())
            if (entry.path == path)
                return &entry;
        // ADD_FAILURE does not stop the test, so a caller still has to check for null before it
        // uses the row.
        ADD_FAILURE() << "no open menu row " << path;
        return nullptr;
    }

    template <typename T> static T* findChild (juce::Component& root)
    {
        return halvek::test::firstChildOf<T> (root);
    }
};

TEST_F (SkinViewInteractionTest, DraggingTheKnobUpRaisesTheBusVolumeAsOneUndoStepAndTheRenderFollowsItsGain)
{
    auto view = makeView (readSkin (page()));
    ViewWindow window (*view);
    // The bus has to start at 0 dB, since the undo at the end is checked against that value.
    ASSERT_EQ (processor->surface.stateValue ("bus:close.volume"), 0.0f);
    const auto before = undoLabels();

    const auto knob = window.centreOf ("knob");
    window.mouse.press (knob);
    // Screen y grows downward, so the negative offsets move the pointer up, by 8 px a step to 40
    // px in all.
    for (int step = 1; step <= 5; ++step)
        window.mouse.drag (knob.translated (0.0f, -8.0f * static_cast<float> (step)));
    // Released where the last drag ended, so that letting go adds no movement of its own.
    window.mouse.release (knob.translated (0.0f, -40.0f));

    const float raised = processor->surface.stateValue ("bus:close.volume");
    EXPECT_GT (raised, 0.5f) << "dragging up raises the volume";
    const auto& slider = dynamic_cast<juce::Slider&> (test::requireByTestId (*view, "knob"));
    EXPECT_FLOAT_EQ (static_cast<float> (slider.getValue()), raised) << "the knob travels in decibels";

    const auto after = undoLabels();
    // The five drag events change the volume in several steps, yet one undo entry may come of
    // them; press and release bracket the gesture.
    ASSERT_EQ (after.size(), before.size() + 1) << "the whole drag is one step";
    EXPECT_EQ (after[after.size() - 1], juce::String (processor->surface.stateName ("bus:close.volume")));

    // The close bus carries one of the kick's two equal stems.
    const float level = kickLevelNow();
    // The volume scales the close bus's stem while the other stem stays at gain 1, so the sum is
    // take * (gain + 1). If the drag ended at 6 dB, that would be about 2.995 times the take. Take
    // 0 is expected because this is the first kick the fresh processor plays.
    const float take = sampler::testing::takeLevel (0, 0);
    EXPECT_NEAR (level, take * (gainOf (raised) + 1.0f), 1e-4f);

    // A single undo has to bring back the value from before the press, not that of the last drag
    // event but one.
    processor->state_.undo();
    EXPECT_EQ (processor->surface.stateValue ("bus:close.volume"), 0.0f);
}

TEST_F (SkinViewInteractionTest, EachStateKindNamesTheUndoStepOfItsDrag)
{
    struct Case
    {
        std::string bind;
        std::string label; // empty: the state's own display name
    };
    // Puts an insert in slot 0 of the bus, without which the third case's bind would name no
    // parameter. It is added before the loop, so its own undo step is already in the list when
    // `before` is taken.
    addInsert ("bus:close");
    for (const auto& c : { Case { "bus:oh.volume", {} }, Case { "trigger:kick.trim", "Edit" },
                           Case { "insert:bus:close.0.output", "Insert parameter" } })
    {
        SCOPED_TRACE (c.bind);
        auto view = makeView (readSkin (page (R"(, {"type": "filmstrip", "id": "dial", "image": "knob", "at": [100, 100], "bind": ")"
                                              + c.bind + "\"}")));
        ViewWindow window (*view);
        // Read rather than assumed to be zero, because the cases start from different values: the
        // insert's output begins at -3.
        const float start = processor->surface.stateValue (c.bind);
        const auto before = undoLabels();
        const auto dial = window.centreOf ("dial");
        window.mouse.press (dial);
        window.mouse.drag (dial.translated (0.0f, -10.0f));
        window.mouse.drag (dial.translated (0.0f, -20.0f));
        window.mouse.release (dial.translated (0.0f, -20.0f));
        EXPECT_GT (processor->surface.stateValue (c.bind), start);
        const auto after = undoLabels();
        ASSERT_EQ (after.size(), before.size() + 1);
        // A bus volume's step carries the state's display name, while a trim and an insert
        // parameter carry a fixed label.
        const auto expected = c.label.empty() ? processor->surface.stateName (c.bind) : c.label;
        EXPECT_EQ (after[after.size() - 1], juce::String (expected));
    }
}

TEST_F (SkinViewInteractionTest, TheMuteButtonSilencesTheKickInTheRenderAndASecondClickBringsItBack)
{
    auto view = makeView (readSkin (page()));
    ViewWindow window (*view);
    window.mouse.click (window.centreOf ("mute"));
    EXPECT_EQ (processor->surface.stateValue ("piece:kick.mute"), 1.0f);
    // Compared exactly with zero: the mute has to remove the signal altogether, not merely make it
    // quiet.
    EXPECT_EQ (kickLevelNow(), 0.0f);

    window.mouse.click (window.centreOf ("mute"));
    EXPECT_EQ (processor->surface.stateValue ("piece:kick.mute"), 0.0f);
    const float level = kickLevelNow();
    // Two takes can answer this kick, since hits were played before it, so the level of either one
    // is accepted.
    EXPECT_TRUE (level == kickLevel (0, 0) || level == kickLevel (0, 1)) << level;
}

TEST_F (SkinViewInteractionTest, APageButtonSwitchesThePageAndTheOtherPagesButtonSwitchesBack)
{
    auto view = makeView (readSkin (page()));
    ViewWindow window (*view);
    window.mouse.click (window.centreOf ("toMixer"));
    // The click writes the variable at once, but the page is built later, in the ticks below. The
    // two are therefore checked separately.
    EXPECT_EQ (view->var ("ui.page"), "mixer");
    // Each round runs the message loop for 5 ms and then ticks the view, so whatever the new page
    // waits for can arrive between ticks. The bound of 400 rounds makes a page that never comes
    // fail the assertion below instead of hanging the test.
    for (int tick = 0; tick < 400 && view->builtPage() != "mixer"; ++tick)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // The view is told the time, 16 ms further on at each round, and does not depend on how
        // long the round really took.
        view->tickAt (16.0 * tick);
    }
    ASSERT_EQ (view->builtPage(), "mixer");
    // The knob belongs to the main page, so it has to be gone once the mixer page is built.
    EXPECT_EQ (test::findByTestId (*view, "knob"), nullptr);

    window.mouse.click (window.centreOf ("back"));
    EXPECT_EQ (view->var ("ui.page"), "main");
}

// A state button without a value toggles around one half; a value, and an alt value with the alt
// key held, are written as they are.
TEST_F (SkinViewInteractionTest, StateButtonsWriteTheirValueTheAltValueWithAltOrToggleAroundOneHalf)
{
    struct Case
    {
        std::string bind;
        std::string keys; // the button's value keys
        float before;
        bool alt;
        float after;
    };
    // From 0.5 the toggle goes to 1, as exactly one half still counts as off; from 0.51 it goes to
    // 0. With a value given, the state before does not matter: -3 becomes 2.5, or 6 with alt. In
    // the last case alt is held but there is no altValue, so the plain value 2.5 is written.
    const Case cases[] = {
        { "bus:close.pan", "", 0.5f, false, 1.0f },
        { "bus:close.pan", "", 0.51f, false, 0.0f },
        { "bus:close.volume", R"(, "value": 2.5, "altValue": 6)", -3.0f, false, 2.5f },
        { "bus:close.volume", R"(, "value": 2.5, "altValue": 6)", -3.0f, true, 6.0f },
        { "bus:close.volume", R"(, "value": 2.5)", -3.0f, true, 2.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bind + c.keys + (c.alt ? " with alt" : "") + " from " + std::to_string (c.before));
        auto view = makeView (readSkin (page (R"(, {"type": "button", "id": "set", "image": "tab", "at": [200, 200], "bind": ")" + c.bind
                                              + "\"" + c.keys + "}")));
        ViewWindow window (*view);
        processor->surface.setStateValue (c.bind, c.before);
        // Makes sure the state took the starting value unchanged; were it clamped or rounded, 0.5
        // and 0.51 might no longer lie on either side of the threshold.
        ASSERT_FLOAT_EQ (processor->surface.stateValue (c.bind), c.before);
        if (c.alt)
            window.mouse.hold (juce::ModifierKeys::altModifier);
        window.mouse.click (window.centreOf ("set"));
        // Lets go of the keys, so that alt does not carry over into the next case.
        window.mouse.hold ({});
        EXPECT_FLOAT_EQ (processor->surface.stateValue (c.bind), c.after);
    }
}

TEST_F (SkinViewInteractionTest, BusSoloButtonsSoloOneBusAddWithShiftAndClearOrFillAllWithAlt)
{
    auto view = makeView (readSkin (page (R"(, {"type": "button", "id": "soloClose", "image": "tab", "at": [200, 150], "bind": "bus:close.solo"},
                                             {"type": "button", "id": "soloOh", "image": "tab", "at": [200, 200], "bind": "bus:oh.solo"})")));
    ViewWindow window (*view);
    struct Step
    {
        const char* button;
        juce::ModifierKeys::Flags keys;
        float close, oh; // solo states afterwards
    };
    // The steps build on one another. A plain click on close solos it, and one on oh replaces it.
    // Shift on close adds it to oh. A plain click on oh, now one of two soloed, takes just oh out.
    // Alt on the soloed close clears both, and alt on oh, with nothing soloed, solos both.
    // Changing or reordering a step changes what the later ones expect.
    const Step steps[] = {
        { "soloClose", juce::ModifierKeys::noModifiers, 1.0f, 0.0f }, { "soloOh", juce::ModifierKeys::noModifiers, 0.0f, 1.0f },
        { "soloClose", juce::ModifierKeys::shiftModifier, 1.0f, 1.0f }, { "soloOh", juce::ModifierKeys::noModifiers, 1.0f, 0.0f },
        { "soloClose", juce::ModifierKeys::altModifier, 0.0f, 0.0f },   { "soloOh", juce::ModifierKeys::altModifier, 1.0f, 1.0f },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.button) + " keys " + juce::String (step.keys));
        window.mouse.hold (juce::ModifierKeys (step.keys));
        window.mouse.click (window.centreOf (step.button));
        window.mouse.hold ({});
        EXPECT_EQ (processor->surface.stateValue ("bus:close.solo"), step.close);
        EXPECT_EQ (processor->surface.stateValue ("bus:oh.solo"), step.oh);
    }
}

TEST_F (SkinViewInteractionTest, AKnobWithMoveTargetsMovesThemByItsChangeClampedAndOnlyWhileItsConditionHolds)
{
    struct Case
    {
        std::string keys;
        float condition;
        float ohBefore;
        float ohAfter; // given the knob's own change of +3 dB from 0
    };
    // The knob goes from 0 to 3 dB. Inverted, -2 becomes -5; plainly moved, it becomes 1; with
    // moveSame the target takes the knob's own 3. Inverted from -59 it would reach -62 and is held
    // at -60. A condition of 0.5 does not count as holding, so -2 stays, while 0.6 does and gives
    // 1.
    const Case cases[] = {
        { R"("move": ["bus:oh.volume"], "moveInvert": true)", 0.0f, -2.0f, -5.0f },
        { R"("move": ["bus:oh.volume"])", 0.0f, -2.0f, 1.0f },
        { R"("move": ["bus:oh.volume"], "moveSame": true)", 0.0f, -2.0f, 3.0f },
        { R"("move": ["bus:oh.volume"], "moveInvert": true)", 0.0f, -59.0f, -60.0f },
        { R"("move": ["bus:oh.volume"], "moveWhen": "trigger:kick.trim")", 0.5f, -2.0f, -2.0f },
        { R"("move": ["bus:oh.volume"], "moveWhen": "trigger:kick.trim")", 0.6f, -2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys + " condition " + std::to_string (c.condition));
        // The case before left this volume at 3 dB. A knob starting there would not change when
        // set to 3, and its target would not move.
        processor->surface.setStateValue ("bus:close.volume", 0.0f);
        processor->surface.setStateValue ("bus:oh.volume", c.ohBefore);
        processor->surface.setStateValue ("trigger:kick.trim", c.condition);
        auto view = makeView (readSkin (page (R"(, {"type": "filmstrip", "id": "link", "image": "knob", "at": [100, 100], "bind": "bus:close.volume", )"
                                              + c.keys + "}")));
        ViewWindow window (*view);
        auto& knob = dynamic_cast<juce::Slider&> (test::requireByTestId (*view, "link"));
        // The synchronous notification runs the knob's listeners inside this call, so both states
        // can be read straight after it without running the message loop.
        knob.setValue (3.0, juce::sendNotificationSync); // as a typed value or a key step sets it
        EXPECT_FLOAT_EQ (processor->surface.stateValue ("bus:close.volume"), 3.0f);
        EXPECT_FLOAT_EQ (processor->surface.stateValue ("bus:oh.volume"), c.ohAfter);
    }
}

TEST_F (SkinViewInteractionTest, AKnobOnAHostSettingCarriesItsOtherSettingAlongAndButtonsSetOrToggleSettings)
{
    auto view = makeView (readSkin (page (
        R"(, {"type": "filmstrip", "id": "curve", "image": "knob", "at": [100, 100], "bind": "setting:curveGlobal",
              "alsoBind": ["setting:curveGlobal", "setting:curve20", "setting:curve05"]},
            {"type": "button", "id": "rules", "image": "tab", "at": [200, 150], "bind": "setting:rules", "value": 2},
            {"type": "button", "id": "humanize", "image": "tab", "at": [200, 200], "bind": "setting:humanize"})")));
    ViewWindow window (*view);
    auto& params = processor->internalSet;
    auto* global = params.find ("curveGlobal");
    auto* pedal = params.find ("curve20");
    ASSERT_NE (global, nullptr);
    ASSERT_NE (pedal, nullptr);
    // Three settings are listed in alsoBind, but one link results: curveGlobal is the knob's own
    // bind and curve05 names no host parameter, which leaves curve20.
    for (const auto& item : view->placed())
        if (item->element.id == "curve")
        {
            EXPECT_EQ (item->linkedParameters.size(), 1u) << "its own setting and unknown curves are not linked";
        }

    const float before = global->getValue();
    const auto knob = window.centreOf ("curve");
    window.mouse.press (knob);
    window.mouse.drag (knob.translated (0.0f, -15.0f));
    window.mouse.drag (knob.translated (0.0f, -30.0f));
    window.mouse.release (knob.translated (0.0f, -30.0f));
    EXPECT_NE (global->getValue(), before);
    // getValue() is normalised to 0..1. Converting the global value to the pedal's own units and
    // back applies the pedal's range and steps, so the comparison holds even where the pedal
    // cannot take the exact value.
    EXPECT_FLOAT_EQ (pedal->getValue(), pedal->convertTo0to1 (pedal->convertFrom0to1 (global->getValue())));

    auto* rules = params.find ("rules");
    window.mouse.click (window.centreOf ("rules"));
    // The button's value of 2 is in the parameter's own units, so the normalised value is
    // converted back before it is compared.
    EXPECT_EQ (rules->convertFrom0to1 (rules->getValue()), 2.0f);

    auto* humanize = params.find ("humanize");
    // The starting state is read, not assumed; the two clicks have to leave it and then return to
    // it.
    const float on = humanize->getValue();
    window.mouse.click (window.centreOf ("humanize"));
    EXPECT_NE (humanize->getValue(), on);
    window.mouse.click (window.centreOf ("humanize"));
    EXPECT_EQ (humanize->getValue(), on);
}

TEST_F (SkinViewInteractionTest, ARightClickOnABusVolumeKnobOpensItsAutomationMenuAndAFreeSlotChosenCarriesIt)
{
    auto view = makeView (readSkin (page()));
    ViewWindow window (*view);
    const auto& hooks = processor->surface.automationHooks;
    // Slot -1 means that no automation slot carries the control.
    ASSERT_EQ (hooks.slotOf ("bus:close.volume"), -1);

    const auto knob = window.centreOf ("knob");
    window.mouse.press (knob, true);
    window.mouse.release (knob);
    // Menu rows count slots from 1 while the hooks count from 0, so "Automation 5" is slot 4 in
    // the check below.
    const auto* row = openRow ("Automate from Your DAW/Automation 5");
    ASSERT_NE (row, nullptr);
    row->action();
    // The row's action was called directly, which does not close the menu as a click on it would,
    // so the menu is dismissed here.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ (hooks.slotOf ("bus:close.volume"), 4);
}

TEST_F (SkinViewInteractionTest, TheAutomationMenuTicksTheControlsSlotNamesOtherUsedSlotsAndStopsAutomating)
{
    auto view = makeView (readSkin (page()));
    const auto& hooks = processor->surface.automationHooks;
    // Slot 1 is the second row, so that row is expected to read "Automation 2: " followed by this
    // label, whichever slot the volume itself has.
    hooks.assign ("bus:oh.volume", 1);
    const auto ohLabel = hooks.labelOf (1);
    ASSERT_TRUE (ohLabel.isNotEmpty());

    // The round without a slot comes first. The second one assigns slot 3 and leaves it assigned,
    // and the Stop Automating check after the loop relies on that.
    for (const int current : { -1, 3 })
    {
        SCOPED_TRACE (current);
        if (current >= 0)
            hooks.assign ("bus:close.volume", current);
        const auto menu = view->automationMenu ("bus:close.volume");
        // Entry 0 is headed with the control's name, entry 1 opens the list of slots and entry 3
        // stops the automation.
        ASSERT_EQ (menu->entries.size(), 4u);
        EXPECT_EQ (menu->entries[0].label, juce::String (processor->surface.stateName ("bus:close.volume")));
        const auto& slots = menu->entries[1].child->entries;
        ASSERT_EQ (slots.size(), 32u);
        for (int i = 0; i < 32; ++i)
        {
            const auto& r = slots[(std::size_t) i];
            auto expected = "Automation " + juce::String (i + 1);
            if (i == 1)
                expected << ": " << ohLabel;
            EXPECT_EQ (r.label, expected);
            EXPECT_EQ (r.value, i);
            EXPECT_EQ (r.ticked, i == current) << i;
        }
        const auto& stop = menu->entries[3];
        EXPECT_EQ (stop.label, "Stop Automating");
        // There is nothing to stop while the control has no slot, so the row is enabled in the
        // second round and not in the first.
        EXPECT_EQ (stop.enabled, current >= 0);
    }
    view->automationMenu ("bus:close.volume")->entries[3].action();
    EXPECT_EQ (hooks.slotOf ("bus:close.volume"), -1);
}

TEST_F (SkinViewInteractionTest, ControlsThatCannotBeAutomatedOpenNoMenu)
{
    for (const std::string bind : { "piece:kick.pan", "master.volume", "trigger:kick.trim" })
    {
        SCOPED_TRACE (bind);
        auto view = makeView (readSkin (page (R"(, {"type": "filmstrip", "id": "dial", "image": "knob", "at": [100, 100], "bind": ")" + bind + "\"}")));
        ViewWindow window (*view);
        // Empties the list of recorded entries, so that rows left from an earlier menu are not
        // taken for one opened by this click.
        e2e::openMenuEntries().clear();
        const auto dial = window.centreOf ("dial");
        window.mouse.press (dial, true);
        window.mouse.release (dial);
        EXPECT_TRUE (e2e::openMenuEntries().empty());
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

TEST_F (SkinViewInteractionTest, TakingASlotFromAnotherControlAsksFirstAndCancelLeavesBothAsTheyWere)
{
    auto view = makeView (readSkin (page()));
    ViewWindow window (*view);
    const auto& hooks = processor->surface.automationHooks;
    hooks.assign ("bus:oh.volume", 6);
    const auto ohLabel = hooks.labelOf (6);

    // Cancel is tried first because it changes nothing: the second round then starts from the same
    // state, with slot 6 still held by the oh volume.
    for (const bool accept : { false, true })
    {
        // The arguments are the control, its current slot (-1, none) and the slot wanted; slot 6
        // appears in the dialog as Automation 7.
        view->chooseAutomationSlot ("bus:close.volume", -1, 6);
        auto* dialog = findChild<Dialog> (window);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->title, "Automation 7 is already used by " + ohLabel);
        EXPECT_EQ (dialog->message, "Any automation you've written on Automation 7 will move "
                                        + juce::String (processor->surface.stateName ("bus:close.volume")) + " from now on.");
        ASSERT_EQ (dialog->buttonComponents.size(), 2u);
        EXPECT_EQ (dialog->buttonComponents[1]->getButtonText(), "Use Automation 7");
        auto& button = *dialog->buttonComponents[accept ? 1 : 0];
        // The mouse works in window points, so the button's centre is converted from the button's
        // own coordinates first.
        window.mouse.click (window.getLocalPoint (&button, button.getLocalBounds().getCentre().toFloat()));
        EXPECT_EQ (hooks.slotOf ("bus:close.volume"), accept ? 6 : -1);
        // A slot carries one control: accepting gives it to the close volume and leaves the oh
        // volume with none.
        EXPECT_EQ (hooks.slotOf ("bus:oh.volume"), accept ? -1 : 6);
    }
}

// Slot 0 of the close bus holds an insert, slot 1 is empty; each button selects its slot.
TEST_F (SkinViewInteractionTest, ModifierClicksAndDoubleClicksOnAnOccupiedSlotButtonSwitchItsBypassInsteadOfSelectingIt)
{
    addInsert ("bus:close");
    const auto slotButton = [] (int slot)
    {
        // The slot number goes into the button's id, its position, the state its picture follows
        // and the value it writes to ui.slot, so these agree for each button.
        const auto n = std::to_string (slot);
        return R"(, {"type": "button", "id": "slot)" + n + R"(", "image": "tab", "at": [200, )" + std::to_string (150 + 30 * slot)
               + R"(], "imageBy": {"value": "insert:bus:close.)" + n + R"(.state", "images": {"none": "tab"}}, "set": "ui.slot=)" + n + "\"}";
    };
    struct Case
    {
        std::string button;
        juce::ModifierKeys::Flags keys;
        bool twice;
        float bypass;       // afterwards
        std::string chosen; // ui.slot afterwards
    };
    // A plain click selects slot 0 and leaves the bypass alone; shift or alt switches the bypass
    // and selects nothing. Slot 1 has no insert to bypass, so there a shift click selects after
    // all. In the double click the first click selects slot 0 and the second switches the bypass,
    // so both results are expected.
    const Case cases[] = {
        { "slot0", juce::ModifierKeys::noModifiers, false, 0.0f, "0" },
        { "slot0", juce::ModifierKeys::shiftModifier, false, 1.0f, "" },
        { "slot0", juce::ModifierKeys::altModifier, false, 1.0f, "" },
        { "slot1", juce::ModifierKeys::shiftModifier, false, 0.0f, "1" },
        { "slot0", juce::ModifierKeys::noModifiers, true, 1.0f, "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button + " keys " + std::to_string (c.keys));
        // The bypass lives in the processor and outlasts the view, so it is reset for each case.
        // ui.slot belongs to the view, and a new view is made below.
        processor->surface.setStateValue ("insert:bus:close.0.bypass", 0.0f);
        auto view = makeView (readSkin (page (slotButton (0) + slotButton (1))));
        ViewWindow window (*view);
        window.mouse.hold (juce::ModifierKeys (c.keys));
        window.mouse.click (window.centreOf (c.button));
        if (c.twice)
            window.mouse.click (window.centreOf (c.button));
        window.mouse.hold ({});
        EXPECT_EQ (processor->surface.stateValue ("insert:bus:close.0.bypass"), c.bypass);
        EXPECT_EQ (view->var ("ui.slot"), c.chosen);
    }
}

// Five slot buttons of the close bus stacked 25 px apart, 20 px high; inserts in the first four.
TEST_F (SkinViewInteractionTest, DraggingASlotButtonMovesItsInsertWhereTheDropIndicatorShowsAndSelectsThatSlot)
{
    std::string buttons;
    for (int slot = 0; slot < 5; ++slot)
    {
        const auto n = std::to_string (slot);
        buttons += R"(, {"type": "button", "id": "slot)" + n + R"(", "image": "tab", "at": [200, )" + std::to_string (100 + 25 * slot)
                   + R"(], "imageBy": {"value": "insert:bus:close.)" + n + R"(.state", "images": {"none": "tab"}}, "set": "ui.slot=)" + n + "\"}";
    }
    struct Case
    {
        int from;
        float toY; // where the pointer is released
        int target;
        bool ontoEmpty;
        std::vector<std::int64_t> order; // the chain's uids afterwards
        // When unset, ui.slot is not checked for the case; an empty string is checked and means
        // that no slot was selected.
        std::optional<std::string> selected;
    };
    // Button n spans y 100 + 25n to 120 + 25n, so a press on slot 1 is at y 135. 190 lies below
    // slot 3's middle at 185, so the insert lands after 14. 154 lies above slot 2's middle at 160,
    // so it would go before 13, where it already is, and the target is -1. 210 is the middle of
    // the empty slot 4: insert 11 goes there and leaves slot 0 empty, with the others unmoved. 102
    // is above slot 0's middle at 110.
    const Case cases[] = {
        { 1, 138.0f, -1, false, { 11, 12, 13, 14 }, {} }, // 3 px: no drag
        { 1, 190.0f, 3, false, { 11, 13, 14, 12 }, "3" }, // lower half of slot 3
        { 1, 154.0f, -1, false, { 11, 12, 13, 14 }, "" }, // upper half of slot 2: where it is
        { 0, 210.0f, 4, true, { 0, 12, 13, 14, 11 }, "4" }, // onto the empty fifth slot
        { 3, 102.0f, 0, false, { 14, 11, 12, 13 }, "0" },  // upper half of slot 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from " + std::to_string (c.from) + " to y " + std::to_string (c.toY));
        // The chain is refilled for each case because the moves persist in the processor. The
        // inserts are of one type, so their uids 11 to 14 are what tells them apart.
        auto chains = processor->inserts_.chains();
        chains["bus:close"].clear();
        for (std::int64_t uid = 11; uid <= 14; ++uid)
            chains["bus:close"].push_back ({ uid, "transient", false, {}, 1, {} });
        processor->inserts_.setStates (chains, "Set inserts");

        auto view = makeView (readSkin (page (buttons)));
        ViewWindow window (*view);
        const auto start = window.centreOf ("slot" + juce::String (c.from));
        window.mouse.press (start);
        const juce::Point<float> end { start.x, c.toY };
        window.mouse.drag ((start + end) / 2.0f);
        window.mouse.drag (end);
        // The drop target is read while the button is still held, since it describes the drag in
        // progress.
        EXPECT_EQ (view->slotDrag().target, c.target);
        if (c.target >= 0)
        {
            EXPECT_EQ (view->slotDrag().ontoEmpty, c.ontoEmpty);
        }
        window.mouse.release (end);

        std::vector<std::int64_t> order;
        // An empty slot is recorded as 0 whatever uid it has, which is how the expected orders
        // write it.
        for (const auto& state : processor->inserts_.chains().at ("bus:close"))
            order.push_back (state.type == "empty" ? 0 : state.uid);
        EXPECT_EQ (order, c.order);
        if (c.selected)
        {
            EXPECT_EQ (view->var ("ui.slot"), *c.selected);
        }
    }
}

TEST (MoveInsert, ShiftsTheInsertsBetweenTowardTheNearestEmptySlotAndDropsTrailingEmptySlots)
{
    // A chain store in memory. Its label stays empty until setStates() is called, so it also shows
    // whether a refused move wrote anything.
    struct Store : InsertChainStore
    {
        InsertChains states;
        juce::String label;
        const InsertChains& chains() const override { return states; }
        void setStates (const InsertChains& chains, const juce::String& undoLabel) override
        {
            states = chains;
            label = undoLabel;
        }
    };
    struct Case
    {
        std::string before; // one letter per slot, "-" for an empty slot
        int from, to;
        std::string after; // empty: refused
    };
    // In "ABC-D", D goes to slot 0, A to C shift right into the gap, and the emptied last slot is
    // dropped. "AB" 0 to 5 lands beyond the end: the chain grows, slot 0 stays empty and B keeps
    // its place. In "A-B" 0 to 2, B shifts left into the gap and slot 0 stays empty. Refused are a
    // move onto itself, a move from an empty slot, a target of 8, and a source past the end.
    const Case cases[] = {
        { "ABC-D", 4, 0, "DABC" }, { "ABC", 0, 2, "BCA" }, { "AB", 0, 5, "-B---A" }, { "A-B", 0, 2, "-BA" },
        { "AB", 1, 1, "" },         { "A-", 1, 0, "" },      { "AB", 0, 8, "" },       { "AB", 2, 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before + " " + std::to_string (c.from) + " to " + std::to_string (c.to));
        Store store;
        // The letter becomes the insert's type, so that the chain can be spelled out again after
        // the move.
        for (std::size_t i = 0; i < c.before.size(); ++i)
            store.states["bus:a"].push_back (
                { static_cast<std::int64_t> (i + 1), c.before[i] == '-' ? "empty" : std::string (1, c.before[i]), false, {}, 1, {} });
        const bool moved = skin::moveInsert (store, "bus:a", c.from, c.to);
        EXPECT_EQ (moved, ! c.after.empty());
        if (! moved)
        {
            EXPECT_TRUE (store.label.isEmpty());
            continue;
        }
        std::string after;
        // Trailing empty slots would show up as dashes here, so the comparison also proves that
        // they were dropped.
        for (const auto& state : store.states.at ("bus:a"))
            after += state.type == "empty" ? "-" : state.type;
        EXPECT_EQ (after, c.after);
        EXPECT_EQ (store.label, "Move insert");
    }
}

TEST (SettingParameterId, NamesTheHostParameterOfASettingBindAndNothingElse)
{
    // An empty result means no host parameter. The name must follow "setting:" and match one that
    // exists, case included: "Fades" and "curve05" fail, as do "fades" without the prefix and the
    // prefix alone. The suffix "On" is accepted for curve20, but "Off" is not.
    const std::pair<std::string, std::string> cases[] = {
        { "setting:curve20", "curve20" },       { "setting:curve20On", "curve20On" },
        { "setting:curveGlobal", "curveGlobal" }, { "setting:grooveOrigBpm", "grooveOrigBpm" },
        { "setting:doubleKickSpeed", "doubleKickSpeed" }, { "setting:fades", "fades" },
        { "setting:curve05", "" },              { "setting:curve05On", "" },
        { "setting:curve20Off", "" },           { "setting:Fades", "" },
        { "fades", "" },                        { "setting:", "" },
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ (skin::settingParameterId (id), juce::String (expected)) << id;
}
} // namespace
} // namespace halvek::drums::testing
