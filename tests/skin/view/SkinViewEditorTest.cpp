// The editor shows a kit's skin through the skin view: the generated test skin beside the kit
// comes up with its widgets placed, and the editor's ticks keep them in step.
#include "editor/shell/DrumEditor.h"
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/SheetPicture.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
struct SkinViewEditorTest : SkinViewTest
{
    // The editor on the test skin, once its ticks have picked the skin up, and the skin's lamp.
    skin::SheetPicture* open (DrumEditor& editor, const std::string& pages = standardPages())
    {
        // The editor finds the skin in the folder "skin" beside the kit.
        skinFolder().copyDirectoryTo (env.root().getChildFile ("skin"));
        env.root().getChildFile ("skin/skin.json").deleteFile();
        readSkin (pages);
        skinFolder().getChildFile ("skin.json").copyFileTo (env.root().getChildFile ("skin/skin.json"));
        editor.open();
        // The skin is read on a loader thread; the editor's ticks pick it up.
        for (int n = 0; n < 4000 && editor.skin() == nullptr; ++n)
        {
            editor.timerCallback();
            test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        auto* view = dynamic_cast<skin::SkinView*> (editor.skin());
        if (view == nullptr)
            return nullptr;
        EXPECT_EQ (view->builtPage(), "main");
        return dynamic_cast<skin::SheetPicture*> (byId (*view, "lamp"));
    }

    static skin::SkinView& viewOf (DrumEditor& editor)
    {
        return dynamic_cast<skin::SkinView&> (*editor.skin());
    }

    // The editor as a hidden window of its own, far off the screen, so that it never comes under
    // the pointer of a test running beside it.
    static void hiddenWindow (DrumEditor& editor)
    {
        editor.setVisible (false);
        editor.setTopLeftPosition (-20000, -20000);
        editor.addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses);
        editor.setInterceptsMouseClicks (false, false);
    }
};

TEST_F (SkinViewEditorTest, TheEditorShowsTheKitsSkinThroughTheSkinView)
{
    DrumEditor editor (*processor);
    auto* lamp = open (editor);
    ASSERT_NE (editor.skin(), nullptr);
    ASSERT_NE (dynamic_cast<skin::SkinView*> (editor.skin()), nullptr)
        << "the installed skin view, not a stand-in";
    ASSERT_NE (lamp, nullptr);

    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    editor.timerCallback();
    EXPECT_EQ (lamp->overlayFrame, 1) << "the editor's tick lights the lamp";
}

// A window that does not show (hidden, minimised) has its editor draw nothing (its tick slows to
// four a second); once it shows, its ticks draw again.
TEST_F (SkinViewEditorTest, AHiddenWindowsEditorTicksSlowlyAndDrawsNothingUntilItShows)
{
    DrumEditor editor (*processor);
    auto* lamp = open (editor);
    ASSERT_NE (lamp, nullptr);

    hiddenWindow (editor);
    ASSERT_FALSE (editor.isShowing());
    // A showing editor asks the window system again at every 15th tick.
    for (int n = 0; n < 15; ++n)
        editor.timerCallback();
    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    editor.timerCallback();
    EXPECT_EQ (lamp->overlayFrame, -1) << "nothing is drawn for a window that does not show";

    editor.setVisible (true);
    ASSERT_TRUE (editor.isShowing());
    editor.timerCallback();
    EXPECT_EQ (lamp->overlayFrame, -1) << "a hit played while hidden is over by the time it shows";
    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    editor.timerCallback();
    EXPECT_EQ (lamp->overlayFrame, 1) << "the next tick after it shows draws again";
    editor.removeFromDesktop();
}

// Hidden, the editor ticks at most four times a second from its next tick on; the window made
// visible again has its next tick come at once, not at the end of the slow period, and that tick
// draws.
TEST_F (SkinViewEditorTest, AHiddenEditorTicksSlowlyAndItsWindowShownAgainWakesItAtOnce)
{
    DrumEditor editor (*processor);
    auto* lamp = open (editor);
    ASSERT_NE (lamp, nullptr);
    hiddenWindow (editor);
    const int shown = 1000 / DrumEditor::shownTickHz;
    editor.setVisible (true);
    editor.timerCallback();

    // Twice: the window hidden is seen at the next tick, and a wake-up that finds it still hidden
    // leaves the slow rate as it was.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        editor.setVisible (false);
        editor.timerCallback();
        ASSERT_FALSE (editor.isShowing());
        EXPECT_GE (editor.tickIntervalMs(), 250) << "a hidden editor ticks at most four times a second";

        editor.setVisible (true);
        ASSERT_TRUE (editor.isShowing());
        EXPECT_LT (editor.tickIntervalMs(), shown) << "the next tick is due at once";
        run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
        for (int n = 0; n < 6000 && lamp->overlayFrame != 1; ++n)
            test::runMessageLoopFor (std::chrono::milliseconds (5));
        EXPECT_EQ (lamp->overlayFrame, 1) << "the editor's own ticks draw again";
        EXPECT_EQ (editor.tickIntervalMs(), shown) << "and come at the showing rate";
        for (int n = 0; n < 6000 && lamp->overlayFrame == 1; ++n)
            test::runMessageLoopFor (std::chrono::milliseconds (5));
    }
    editor.removeFromDesktop();
}

// A window out of sight draws no meter: its editor lets the engine's meters go, so that the render
// measures none of them; shown again, they are tapped before the next block, and the first tick
// after a hit shows it.
TEST_F (SkinViewEditorTest, AHiddenEditorLetsItsMetersGoAndShownAgainMetersAtOnce)
{
    DrumEditor editor (*processor);
    ASSERT_NE (open (editor), nullptr);
    hiddenWindow (editor);
    editor.setVisible (true);
    editor.timerCallback();
    processor->tick();
    ASSERT_TRUE (editor.isShowing());
    EXPECT_GT (processor->surface.meterTapCount.load(), 0);
    EXPECT_GT (processor->meterDisplays.load(), 0);
    const auto& meters = processor->kitHost_.current()->engine->meters;
    const auto& master = meters.levels[(std::size_t)meters.find ("master")];

    editor.setVisible (false);
    editor.timerCallback();
    ASSERT_FALSE (editor.isShowing());
    EXPECT_EQ (processor->surface.meterTapCount.load(), 0) << "a hidden editor keeps its meter tapped";
    EXPECT_EQ (processor->meterDisplays.load(), 0);
    const auto updates = master.updates.load();
    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    EXPECT_EQ (master.updates.load(), updates) << "the render measured a meter nothing shows";

    editor.setVisible (true);
    editor.timerCallback();
    ASSERT_TRUE (editor.isShowing());
    EXPECT_GT (processor->surface.meterTapCount.load(), 0);
    EXPECT_GT (processor->meterDisplays.load(), 0) << "the render meters only from the processor's tick";
    auto* bar = dynamic_cast<skin::BarMeter*> (byId (viewOf (editor), "level"));
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->lit[0], 0) << "a level from before the window showed";
    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    editor.timerCallback();
    EXPECT_GT (bar->lit[0], 0) << "the hit after the window showed is not on its meter";
    editor.removeFromDesktop();
}

// A hidden window's editor leaves its skin's files alone: a skin changed on disk meanwhile is taken
// up once the window shows again.
TEST_F (SkinViewEditorTest, AHiddenEditorTakesUpAChangedSkinOnceItsWindowShowsAgain)
{
    DrumEditor editor (*processor);
    ASSERT_NE (open (editor), nullptr);
    hiddenWindow (editor);
    editor.setVisible (true);
    editor.setVisible (false);
    // Ticks as the editor's timer would, for the time given or until the condition holds.
    const auto tickUntil = [&editor] (const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            editor.timerCallback();
            test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        return done();
    };
    const auto changed = [&editor] { return editor.skin() != nullptr && editor.skin()->hasPage ("added"); };

    auto pages = standardPages();
    pages.insert (pages.find ("{\"id\": \"mixer\""), R"({"id": "added"}, )");
    readSkin (pages);
    ASSERT_TRUE (
        skinFolder().getChildFile ("skin.json").copyFileTo (env.root().getChildFile ("skin/skin.json")));
    // Longer than the second between two looks at the files of a showing editor's skin.
    EXPECT_FALSE (tickUntil (changed, std::chrono::milliseconds (2500)))
        << "a hidden editor does not rebuild its skin";
    editor.setVisible (true);
    EXPECT_TRUE (tickUntil (changed, std::chrono::milliseconds (20000)))
        << "shown again, it takes up the changed skin";
    editor.removeFromDesktop();
}
// An answer kept while the variables it read are not written still follows, at the editor's next
// tick, every change of what an expression reads from outside the view's own map: variables
// written as a state restore writes them, a variable bound to a getter of outside state, and the
// kit surface (an insert's bypass, as a preset or the host sets it).
TEST_F (SkinViewEditorTest, KeptVisibilityAnswersFollowEveryChangeOfWhatTheyReadAtTheNextTick)
{
    addInsert ("bus:close");
    DrumEditor editor (*processor);
    // Every item shows at first: one hidden as the page is built would be placed only once it shows.
    ASSERT_NE (
        open (editor, R"("vars": {"ui.mode": "b", "ui.outside": "on"}, "pages": [{"id": "main", "elements": [
        {"type": "image", "id": "lamp", "image": "lamp", "at": [0, 0]},
        {"type": "image", "id": "byVar", "image": "lamp", "at": [20, 0], "visibleWhen": "ui.mode==b"},
        {"type": "image", "id": "alsoByVar", "image": "lamp", "at": [40, 0], "visibleWhen": "ui.mode==b"},
        {"type": "image", "id": "byGetter", "image": "lamp", "at": [60, 0], "visibleWhen": "ui.outside==on"},
        {"type": "image", "id": "byInsert", "image": "lamp", "at": [80, 0], "visibleWhen": "insert:bus:close.0.bypass==0"}]}])"),
        nullptr);
    auto& view = viewOf (editor);
    std::string outside = "on";
    view.bindVar ("ui.outside", [&outside] { return outside; }, {});
    auto& surface = processor->surface;
    const auto shown = [&view] (const char* id) { return byId (view, id)->isVisible(); };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<const char*, bool>> expected;
    };
    const Case cases[] = {
        {"written as a state restore writes",
         [&] {
             view.setVars ({{"ui.mode", "a"}});
         },
         {{"byVar", false}, {"alsoByVar", false}}},
        {"written by a control",
         [&] { view.setVar ("ui.mode", "b"); },
         {{"byVar", true}, {"alsoByVar", true}}},
        {"a getter's outside state", [&] { outside = "off"; }, {{"byGetter", false}}},
        {"the getter's state back", [&] { outside = "on"; }, {{"byGetter", true}}},
        {"bypassed from outside",
         [&] { surface.setStateValue ("insert:bus:close.0.bypass", 1.0f); },
         {{"byInsert", false}}},
        {"bypass off again",
         [&] { surface.setStateValue ("insert:bus:close.0.bypass", 0.0f); },
         {{"byInsert", true}}},
    };
    // At rest first, long enough for anything kept to be kept.
    for (int n = 0; n < 5; ++n)
        editor.timerCallback();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        editor.timerCallback();
        for (const auto& [id, visible] : c.expected)
            EXPECT_EQ (shown (id), visible) << id;
        EXPECT_TRUE (shown ("lamp"));
        for (int n = 0; n < 3; ++n)
            editor.timerCallback();
    }
}

// At rest, an expression that reads only the view's own variables is not worked out again at any
// tick, nor one of an element that waits hidden to be placed; a write of a variable has each
// worked out once more, and shows what it must.
TEST_F (SkinViewEditorTest, ExpressionsOfVariablesAloneAreNotWorkedOutAgainAtRest)
{
    DrumEditor editor (*processor);
    ASSERT_NE (
        open (editor, R"("vars": {"ui.mode": "b", "ui.tab": "one"}, "pages": [{"id": "main", "elements": [
        {"type": "image", "id": "lamp", "image": "lamp", "at": [0, 0]},
        {"type": "image", "id": "byMode", "image": "lamp", "at": [20, 0], "visibleWhen": "ui.mode==b"},
        {"type": "image", "id": "alsoByMode", "image": "lamp", "at": [40, 0], "visibleWhen": "ui.mode==b"},
        {"type": "image", "id": "byBoth", "image": "lamp", "at": [60, 0], "visibleWhen": "ui.mode==b&&ui.tab==one"},
        {"type": "image", "id": "waiting", "image": "lamp", "at": [80, 0], "visibleWhen": "ui.tab==two"}]}])"),
        nullptr);
    auto& view = viewOf (editor);
    ASSERT_EQ (byId (view, "waiting"), nullptr) << "hidden as the page was built, it waits to be placed";
    for (int n = 0; n < 5; ++n)
        editor.timerCallback();
    const auto settled = view.visibilityEvaluations();
    for (int n = 0; n < 30; ++n)
        editor.timerCallback();
    EXPECT_EQ (view.visibilityEvaluations(), settled) << "nothing they read was written";

    view.setVar ("ui.mode", "a");
    editor.timerCallback();
    EXPECT_FALSE (byId (view, "byMode")->isVisible());
    EXPECT_FALSE (byId (view, "byBoth")->isVisible());
    const auto written = view.visibilityEvaluations();
    // Three expressions, each worked out at most once for the write and once in the tick.
    EXPECT_GT (written, settled);
    EXPECT_LE (written, settled + 6);
    for (int n = 0; n < 30; ++n)
        editor.timerCallback();
    EXPECT_EQ (view.visibilityEvaluations(), written);
}

// A bound control looks up where its value is read once, not at every tick (a mixer value, a kit
// tweak and a button's state alike); the value itself is read at every tick, so that one set from outside (a
// preset, the host, an undo) shows at the next.
TEST_F (SkinViewEditorTest, ABoundControlShowsItsValueSetFromOutsideAtTheNextTickAndLooksUpWhereOnce)
{
    DrumEditor editor (*processor);
    ASSERT_NE (open (editor, R"("pages": [{"id": "main", "elements": [
        {"type": "image", "id": "lamp", "image": "lamp", "at": [0, 0]},
        {"type": "filmstrip", "id": "volume", "image": "knob", "at": [20, 60], "bind": "bus:close.volume"},
        {"type": "filmstrip", "id": "trim", "image": "knob", "at": [120, 60], "bind": "trigger:kick.trim"},
        {"type": "button", "id": "mute", "image": "lamp", "at": [220, 60], "bind": "piece:kick.mute"}]}])"),
               nullptr);
    auto& view = viewOf (editor);
    auto& surface = processor->surface;
    for (int n = 0; n < 5; ++n)
        editor.timerCallback();
    const auto lookups = view.boundSourceLookups();
    EXPECT_EQ (lookups, 3u);
    struct Case
    {
        const char* control;
        const char* id;
        float value;
    };
    for (const auto& c :
         {Case{"volume", "bus:close.volume", -12.0f}, Case{"trim", "trigger:kick.trim", -6.0f},
          Case{"volume", "bus:close.volume", 3.0f}, Case{"trim", "trigger:kick.trim", 4.5f},
          Case{"volume", "bus:close.volume", 0.0f}, Case{"trim", "trigger:kick.trim", 0.0f}})
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));
        surface.setStateValue (c.id, c.value);
        const auto stored = surface.stateValue (c.id);
        editor.timerCallback();
        EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (*byId (view, c.control)).getValue(), stored);
    }
    auto& mute = dynamic_cast<juce::Button&> (*byId (view, "mute"));
    for (const float on : {1.0f, 0.0f, 1.0f})
    {
        surface.setStateValue ("piece:kick.mute", on);
        editor.timerCallback();
        EXPECT_EQ (mute.getToggleState(), on > 0.5f) << "a button bound to a state id";
    }
    for (int n = 0; n < 30; ++n)
        editor.timerCallback();
    EXPECT_EQ (view.boundSourceLookups(), lookups) << "the same ids on the same kit";
}
} // namespace halvek::drums::testing
