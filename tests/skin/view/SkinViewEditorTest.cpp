// The editor shows a kit's skin through the skin view: the generated test skin beside the kit
// comes up with its widgets placed, and the editor's ticks keep them in step.
#include "skin/widgets/SheetPicture.h"
#include "editor/shell/DrumEditor.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
struct SkinViewEditorTest : SkinViewTest
{
    // The editor on the test skin, once its ticks have picked the skin up, and the skin's lamp.
    skin::SheetPicture* open (DrumEditor& editor)
    {
        // The editor finds the skin in the folder "skin" beside the kit.
        skinFolder().copyDirectoryTo (env.root().getChildFile ("skin"));
        env.root().getChildFile ("skin/skin.json").deleteFile();
        readSkin (standardPages());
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

    run (*processor, 512, 256, { noteOn (0, RenderKit::kickNote, 100) });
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
    ASSERT_TRUE (skinFolder().getChildFile ("skin.json").copyFileTo (env.root().getChildFile ("skin/skin.json")));
    // Longer than the second between two looks at the files of a showing editor's skin.
    EXPECT_FALSE (tickUntil (changed, std::chrono::milliseconds (2500))) << "a hidden editor does not rebuild its skin";
    editor.setVisible (true);
    EXPECT_TRUE (tickUntil (changed, std::chrono::milliseconds (20000))) << "shown again, it takes up the changed skin";
    editor.removeFromDesktop();
}
} // namespace halvek::drums::testing
