// The generic header bar in a generic editor in a window of its own, pressed through the window's
// peer by test id: the kit menu lists the kit folders' kits and picking one loads it while the
// footer shows its progress; undo and redo move through the history with the steps' labels; "B"
// starts as a copy of "A" and the two switch; the preset commands run their dialogs over the
// editor on a real user preset folder; the readout shows the processor's figures; the collapse
// button flips the collapsed setting and turns its chevron, the settings button opens its menu, and
// a click on the meter puts its clip lights out.
#include "editor/bars/HeaderBar.h"
#include "editor/presets/KitPresetMenu.h"
#include "editor/look/DialogOverlay.h"
#include "editor/shell/DialogLayer.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/editor/support/PopupDescription.h"

#include <cmath>

namespace halvek::drums::testing
{
namespace
{
// Gives each test two kits on disk, a processor with Alpha loaded and an open editor in a desktop
// window. Clicks go in through that window, while the editor's timer work is run by hand, so a
// test has to tick before it reads what the timer refreshes.
class HeaderBarTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Both kits are written before the processor and editor are made, so they are there to be
        // listed from the start.
        writeKit ("Alpha", [] (auto&) {});
        writeKit ("Beta", [] (auto&) {});
        processor = makeProcessor (256);
        load (*processor, kitFile ("Alpha").toStdString());
        editor = std::make_unique<DrumEditor> (*processor);
        editor->open();
        // Being on the desktop gives the editor the native peer through which the mouse helper
        // sends its clicks, so this comes before the helper is made.
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse = std::make_unique<test::PeerMouse> (*editor);
        // One tick by hand brings what the editor refreshes on its timer up to date before the
        // test body starts.
        editor->timerCallback();
    }

    void TearDown() override
    {
        // Open menus go first, while the components they were opened from still exist.
        juce::PopupMenu::dismissAllActiveMenus();
        // The editor is still null if SetUp ended before making it.
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            // A processor has to be told before its editor is destroyed, or it would keep a
            // pointer to it. A plug-in host has no part in this test, so the fixture makes the
            // call.
            processor->editorBeingDeleted (editor.get());
        }
        // Goes in reverse order of creation, because the mouse works on the editor and the editor
        // on the processor.
        mouse.reset();
        editor.reset();
        processor.reset();
    }

    // Casting to a reference throws std::bad_cast if the header is of another type, so a wrong
    // header cannot pass as null.
    HeaderBar& bar() { return dynamic_cast<HeaderBar&> (editor->header()); }
    juce::Component& byTestId (const juce::String& id) { return test::requireByTestId (*editor, id); }
    void click (const juce::String& id)
    {
        auto& c = byTestId (id);
        // The component's centre is turned into editor coordinates, so the click still hits its
        // target when the layout changes.
        mouse->click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
    }
    bool tick (const std::function<bool()>& done) { return tickUntil (*editor, done); }
    juce::String playing() const
    {
        // Reads the kit the host really holds, not the name kept in the state, which can differ
        // while a load is running. Without a kit the result is an empty string.
        const auto* kit = processor->kitHost_.current();
        return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
    }
    // Waits for both the name and the end of the kit work, so that a following step does not start
    // in the middle of a load.
    bool settledOn (const char* name) { return tick ([&] { return playing() == name && ! processor->kitBusy(); }); }

    // Picks a kit from the menu the kit button shows, by its text.
    void pickKit (const juce::String& name)
    {
        // The click proves that the button opens a menu. That popup is then closed, and the item's
        // action is called straight from a freshly built menu. This only starts the load, so
        // callers wait for it afterwards.
        click ("header.kit");
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the kit button opened its menu";
        test::itemNamed (bar().kitMenu(), name).action();
    }

    std::unique_ptr<TestDrumProcessor> processor;
    std::unique_ptr<DrumEditor> editor;
    std::unique_ptr<test::PeerMouse> mouse;
};

TEST_F (HeaderBarTest, TheKitMenuListsTheFoldersKitsAndPickingOneLoadsItWithTheFooterShowingProgress)
{
    auto& kitButton = dynamic_cast<juce::Button&> (byTestId ("header.kit"));
    EXPECT_EQ (kitButton.getButtonText(), "Alpha");
    const auto lines = test::describe (bar().kitMenu());
    ASSERT_GE (lines.size(), 5u);
    // The trailing v marks the loaded kit, so Alpha has it and Beta does not. Comparing only the
    // ends leaves out whatever stands before the colon.
    EXPECT_TRUE (juce::String (lines[0]).endsWith (":Alpha v")) << lines[0];
    EXPECT_TRUE (juce::String (lines[1]).endsWith (":Beta")) << lines[1];
    EXPECT_EQ (lines[2], "---");
    EXPECT_TRUE (juce::String (lines[3]).endsWith (":Rescan kits"));
    EXPECT_TRUE (juce::String (lines[4]).endsWith (":Load kit file..."));

    pickKit ("Beta");
    auto& footer = editor->footer();
    bool sawLoading = false, sawProgress = false;
    ASSERT_TRUE (tick ([&]
                       {
                           // The loading text and the progress may show in only some of the ticks,
                           // so each sighting is kept with |=. The wait ends once Beta plays and
                           // the footer text is empty again.
                           sawLoading |= footer.info.startsWith ("Loading Beta");
                           sawProgress |= footer.progress >= 0.0f;
                           return playing() == "Beta" && footer.info.isEmpty();
                       }));
    EXPECT_TRUE (sawLoading) << "the footer named the kit while it loaded";
    EXPECT_TRUE (sawProgress);
    EXPECT_LT (footer.progress, 0.0f) << "done: no progress bar";
    EXPECT_EQ (kitButton.getButtonText(), "Beta");
}

TEST_F (HeaderBarTest, UndoAndRedoMoveThroughTheHistoryWithTheStepsLabels)
{
    auto& undo = dynamic_cast<juce::Button&> (byTestId ("header.undo"));
    auto& redo = dynamic_cast<juce::Button&> (byTestId ("header.redo"));
    auto& state = processor->state_;
    // Counts from here on are relative, since loading Alpha in SetUp may have left steps of its
    // own. The new step then sits at index before: with 2 earlier steps, it is label 2 of 3.
    const int before = state.undoCount();
    EXPECT_FALSE (redo.isEnabled());
    pickKit ("Beta");
    ASSERT_TRUE (settledOn ("Beta"));
    ASSERT_EQ (state.undoCount(), before + 1);
    EXPECT_EQ (state.undoLabels()[before], "Load kit");
    editor->timerCallback();
    // Has to hold before the click, since a disabled button ignores it and the checks below would
    // then fail for a misleading reason.
    ASSERT_TRUE (undo.isEnabled());

    // Undo has to load the earlier kit again, so the result is waited for and not read right after
    // the click.
    click ("header.undo");
    ASSERT_TRUE (settledOn ("Alpha")) << "undo brings the earlier kit back";
    EXPECT_EQ (state.redoLabels(), juce::StringArray ("Load kit")) << "the redo step carries the undone step's label";
    editor->timerCallback();
    EXPECT_TRUE (redo.isEnabled());

    click ("header.redo");
    ASSERT_TRUE (settledOn ("Beta"));
    EXPECT_EQ (state.redoCount(), 0);
    EXPECT_EQ (state.undoLabels()[before], "Load kit");
    editor->timerCallback();
    EXPECT_FALSE (redo.isEnabled());
}

TEST_F (HeaderBarTest, BStartsAsACopyOfAAndTheTwoSlotsSwitch)
{
    auto& a = dynamic_cast<juce::Button&> (byTestId ("header.slot.a"));
    auto& b = dynamic_cast<juce::Button&> (byTestId ("header.slot.b"));
    auto& state = processor->state_;
    std::vector<std::pair<int, int>> copies;
    state.addSlotCopyListener ([&] (int from, int to) { copies.emplace_back (from, to); });
    EXPECT_TRUE (a.getToggleState());

    click ("header.slot.b");
    editor->timerCallback();
    EXPECT_EQ (state.activeSlot(), 1);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (a.getToggleState());
    ASSERT_EQ (copies, (std::vector<std::pair<int, int>> {{0, 1}})) << "the first B copies A";
    EXPECT_EQ (state.kitName.get(), "Alpha");

    // B is active during this load, so only B's kit becomes Beta. Each switch after it has to load
    // the other slot's kit, hence the waits.
    pickKit ("Beta");
    ASSERT_TRUE (settledOn ("Beta"));
    click ("header.slot.a");
    ASSERT_TRUE (settledOn ("Alpha")) << "A keeps its own kit";
    click ("header.slot.b");
    ASSERT_TRUE (settledOn ("Beta"));
    EXPECT_EQ (copies.size(), 1u) << "the second B copies nothing";
}

TEST_F (HeaderBarTest, ThePresetCommandsRunTheirDialogsOverTheEditorOnTheUserPresetFolder)
{
    auto& presets = bar().presetBar();
    ProcessorPresetMenuHost host (*processor);
    // The menu is built anew for each command, because saving, renaming and deleting change the
    // preset list and the active preset it is made from.
    const auto menuOf = [&]
    { return kitPresetMenu (presets, presets.presetManager().list(), host.loadedKitName(), {}, host.presetAccess()); };
    const auto action = [&] (const juce::String& label)
    {
        auto menu = menuOf();
        // Entries without an action are passed over. The action is returned as a copy, so it stays
        // valid after the local menu is gone.
        for (auto& e : menu.entries)
            if (e.label == label && e.action)
                return e.action;
        ADD_FAILURE() << "no command " << label;
        // The failure above names the missing command. Calling the empty function returned here
        // then throws std::bad_function_call.
        return std::function<void()>();
    };
    const auto overlay = [&]() -> Dialog*
    {
        // Looks the overlay up afresh on each call, as one dialog replaces another. Null means
        // that no overlay is shown or that its panel is not a Dialog.
        auto* shown = findDialogOverlay (&editor->dialogLayerComponent());
        return shown != nullptr ? dynamic_cast<Dialog*> (shown->panel()) : nullptr;
    };

    click ("header.preset");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the preset button opened the preset menu";

    action ("Save As...")();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr; }));
    EXPECT_EQ (overlay()->title, "Save Preset");
    // A tab is a control character, which the name check refuses. The error is closed with 0, and
    // the save dialog then comes back for another try.
    overlay()->textField->setText ("a\tb");
    overlay()->finish (1);
    // Compares the title as well, since an overlay that is merely present could still be the
    // dialog just answered.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr && overlay()->title == "Couldn't save preset"; }))
        << "the name check answers in a dialog";
    overlay()->finish (0);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr && overlay()->title == "Save Preset"; }));
    overlay()->textField->setText ("Mine");
    overlay()->finish (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() == nullptr; }));
    const auto saved = presets.presetManager().activeSlot().id;
    EXPECT_EQ (saved.toText(), "user:Alpha/Mine");
    // Searches the subfolders with a wildcard for the extension. Exactly one file may match, and
    // the steps below take their paths from it.
    const auto files = presets.presetManager().userFolder().findChildFiles (juce::File::findFiles, true, "Mine.*");
    ASSERT_EQ (files.size(), 1) << presets.presetManager().userFolder().getFullPathName();
    EXPECT_EQ (files[0].getParentDirectory().getFileName(), "Alpha") << "in the kit's folder";
    EXPECT_TRUE (files[0].getFullPathName().startsWith (env.root().getFullPathName())) << "inside the test's own home";

    action ("Save As...")();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr; }));
    overlay()->textField->setText ("Mine");
    overlay()->finish (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr && overlay()->title == "Overwrite Preset"; }))
        << "the same name asks first";
    overlay()->finish (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() == nullptr; }));

    action ("Rename...")();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr && overlay()->title == "Rename Preset"; }));
    overlay()->textField->setText ("Kept");
    overlay()->finish (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() == nullptr; }));
    // files[0] is only a path, so it can still supply the folder and extension after the rename,
    // and show that the old file is gone.
    const auto kept = files[0].getSiblingFile ("Kept" + files[0].getFileExtension());
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_FALSE (files[0].exists());

    // Export to a folder outside, delete, and import the exported copy back.
    const auto outside = env.root().getChildFile ("outside/Kept" + files[0].getFileExtension());
    ASSERT_TRUE (outside.getParentDirectory().createDirectory());
    // Stands in for the native file chooser and answers at once with the same path. It stays in
    // place for the import, which therefore reads the file the export wrote.
    presets.runChooser = [&] (const PresetBarController::ChooserRequest&, PresetBarController::ChooserDone done) { done (outside); };
    action ("Export...")();
    EXPECT_TRUE (outside.existsAsFile());

    action ("Delete...")();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr && overlay()->title == "Delete Preset"; }));
    overlay()->finish (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() == nullptr; }));
    EXPECT_FALSE (kept.exists());

    action ("Import...")();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return presets.presetManager().activeSlot().name == "Kept"; }))
        << "the imported preset is the active one";
    EXPECT_EQ (overlay(), nullptr);

    // A failed export is shown as a dialog too.
    const auto blocker = env.root().getChildFile ("plain-file");
    // A plain file stands where the target's parent folder would have to be, so writing below it
    // fails whatever rights the test runs with.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    presets.runChooser = [&] (const PresetBarController::ChooserRequest&, PresetBarController::ChooserDone done)
    { done (juce::File (blocker.getFullPathName() + "/inside.kdpreset")); };
    action ("Export...")();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return overlay() != nullptr; }));
    EXPECT_EQ (overlay()->title, "Export failed");
}

TEST_F (HeaderBarTest, SteppingWithoutPresetsOfThePlayingKitLoadsAndReportsNothing)
{
    // Counts only notices with the preset-load key, so others that happen to be queued do not
    // disturb the comparison before and after the clicks.
    const auto loadNotices = [&]
    {
        const auto queued = processor->notices_.queued();
        return std::count_if (queued.begin(), queued.end(), [] (const Notice& n) { return n.key == "preset-load"; });
    };
    const auto noticesBefore = loadNotices();
    const auto before = processor->presets_.activeSlot().id.toText();
    click ("header.preset.next");
    click ("header.preset.prev");
    EXPECT_EQ (processor->presets_.activeSlot().id.toText(), before);
    EXPECT_EQ (loadNotices(), noticesBefore);
}

TEST_F (HeaderBarTest, TheReadoutShowsTheProcessorsLoadVoicesAndMemory)
{
    // The load is a fraction of one: 0.374 is 37.4 percent and shows as 37%. The label takes the
    // new figures on a tick, hence the wait.
    processor->renderLoad.store (0.374f);
    processor->voiceCount.store (7);
    ASSERT_TRUE (tick ([&] { return bar().statusLabel().getText().startsWith ("CPU 37%"); }));
    const auto text = bar().statusLabel().getText();
    // The two escaped bytes are a middle dot in UTF-8, and the wrapper makes JUCE read them as
    // such. The memory figure varies from run to run, so only its unit is checked.
    EXPECT_TRUE (text.contains (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Voices 7 \xc2\xb7 ")))) << text;
    EXPECT_TRUE (text.endsWith (" MB"));
}

TEST_F (HeaderBarTest, TheCollapseButtonFlipsTheCollapsedSettingAndTurnsItsChevron)
{
    auto& collapse = dynamic_cast<halvek::DirectionButton&> (byTestId ("header.collapse"));
    EXPECT_EQ (collapse.direction, 2) << "up: collapse to the bar";
    EXPECT_EQ (collapse.getTooltip(), "Collapse to this bar");
    // The setting, the chevron and the tooltip are read with no tick in between, so the click
    // itself has to update them.
    click ("header.collapse");
    EXPECT_TRUE (processor->state_.collapsed.get());
    EXPECT_EQ (collapse.direction, 3) << "down: show the whole plug-in";
    EXPECT_EQ (collapse.getTooltip(), "Show the whole plug-in");
    click ("header.collapse");
    EXPECT_FALSE (processor->state_.collapsed.get());
    EXPECT_EQ (collapse.direction, 2);
}

TEST_F (HeaderBarTest, TheSettingsButtonOpensItsMenuAndAClickOnTheMeterPutsItsClipLightsOut)
{
    click ("header.settings");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the settings button opened its menu";

    auto& meter = dynamic_cast<halvek::Meter&> (byTestId ("header.meter"));
    auto* level = meter.levelSource;
    ASSERT_NE (level, nullptr);
    // With no flags the loop at the end would check nothing and still pass.
    ASSERT_FALSE (level->clipFlags.empty());
    // Sets the flags directly, as if each channel had clipped, so no audio has to be rendered.
    std::fill (level->clipFlags.begin(), level->clipFlags.end(), std::uint8_t (1));
    click ("header.meter");
    for (const auto flag : level->clipFlags)
        EXPECT_EQ (flag, 0) << "the click put the clip light out";
}
} // namespace
} // namespace halvek::drums::testing
