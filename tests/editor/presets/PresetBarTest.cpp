// The preset bar over a real temporary preset folder: the button text and mark, the file watch on
// an injected clock, the library notice, and the file commands driven through their dialogs (found
// and answered in the overlay over a host component) and scripted file choosers, with the texts the
// user sees.
#include "editor/presets/PresetBarController.h"
#include "tests/presets/PresetLibraryFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Joins the preset library of the base fixture to one bar whose clock and file chooser are
// replaced, so no test waits for real time or opens a native window. A test builds the bar, runs a
// command, reads the dialog on the host as one string, answers it by button index, then checks the
// manager's slot, the change count or the files on disk. Answering runs the message loop until the
// old overlay is gone, so whatever dialog follows can be read at once. Tests about a missing or
// late host build the bar by hand.
struct PresetBarTest : test::PresetLibraryTest
{
    // Declared before the bar: members are destroyed in reverse order, so the host is still there
    // while the bar goes.
    juce::Component host;
    std::unique_ptr<PresetBarController> bar;
    // Milliseconds for the file watch; time stands still until a test adds to it.
    double now = 10000.0;
    int barChanges = 0;
    std::vector<PresetBarController::ChooserRequest> requests;
    // The file the scripted chooser answers with; an empty File stands for a cancelled chooser.
    juce::File chosen;

    // The library must be made first, since the bar is constructed on its manager.
    void makeBar()
    {
        make();
        host.setSize (600, 400);
        bar = std::make_unique<PresetBarController> (*manager);
        bar->fileWatch.clock = [this] { return now; };
        bar->onChange = [this] { ++barChanges; };
        bar->runChooser =
            [this] (const PresetBarController::ChooserRequest& request, PresetBarController::ChooserDone done)
        {
            requests.push_back (request);
            // Answers before the call returns, so a test can check the outcome right after an
            // import or export.
            done (chosen);
        };
        bar->setDialogHost (&host);
    }

    DialogOverlay* overlay() { return findDialogOverlay (&host); }
    // Needs an overlay on the host whose panel is a Dialog; callers check for the overlay first.
    Dialog& dialog() { return *dynamic_cast<Dialog*> (overlay()->panel()); }

    // The dialog shown now as "title | message | buttons | field".
    juce::String shown()
    {
        auto* o = overlay();
        if (o == nullptr)
            return "(none)";
        // The number after the slash is the button's kind, not its index. In "Cancel/1,Save/0"
        // Save is index 1, which is what answer and press take.
        juce::StringArray buttons;
        for (const auto& b : dialog().buttons)
            buttons.add (b.label + "/" + juce::String (b.kind));
        // The fourth part appears only when the dialog has a text field, so an empty field still
        // leaves a trailing separator.
        return dialog().title + " | " + dialog().message + " | " + buttons.joinIntoString (",") +
               (dialog().textField != nullptr ? " | " + dialog().textField->getText() : juce::String());
    }

    // Only for dialogs with a text field. A failed ASSERT leaves this helper alone; the calling
    // test runs on.
    void answer (const juce::String& text, int button)
    {
        auto* o = overlay();
        ASSERT_NE (o, nullptr);
        dialog().textField->setText (text);
        choose (button);
    }

    // Answers the shown dialog and waits until its overlay has gone.
    void choose (int button)
    {
        // Watches this one overlay rather than waiting for an empty host, because an answer may
        // open the next dialog.
        juce::Component::SafePointer<DialogOverlay> answered (overlay());
        dialog().finish (button);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return answered == nullptr; }));
    }

    // Answers a dialog that has no field, or leaves the field's text as it stands.
    void press (int button)
    {
        auto* o = overlay();
        ASSERT_NE (o, nullptr);
        choose (button);
    }
};

TEST_F (PresetBarTest, ButtonTextShowsTheNameAndTheModifiedMark)
{
    makeBar();
    auto& slot = manager->activeSlot();
    EXPECT_EQ (bar->buttonLabel(), "Presets");
    state.params->values["drive"] = 0.9;
    // A saved state unlike the live one, which would earn a named preset its mark.
    slot.saved = juce::ValueTree ("OTHER");
    EXPECT_EQ (bar->buttonLabel(), "Presets") << "no name: never marked";

    // Set before markDefault, so 0.5 is the unmodified value and 0.6 below differs from it.
    state.params->values["drive"] = 0.5;
    manager->markDefault();
    EXPECT_EQ (bar->buttonLabel(), "Default Preset");
    state.params->values["drive"] = 0.6;
    EXPECT_EQ (bar->buttonLabel(), "Default Preset *");

    putPreset ("Kit A/Mine.kdpreset", 0.3);
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    EXPECT_EQ (bar->buttonLabel(), "Mine");
    // State outside the parameters counts as a modification too.
    state.lane.set ("changed");
    EXPECT_EQ (bar->buttonLabel(), "Mine *");
}

TEST_F (PresetBarTest, FileWatchFollowsTheActiveUserFileEveryTwoSeconds)
{
    makeBar();
    const auto file = putPreset ("Kit A/Mine.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // This check starts the interval: at 11999 the next one is not due, at 12000 it is.
    bar->fileWatch.timerCallback(); // first check at 10000 ms
    file.deleteFile();

    now += 1999.0;
    bar->fileWatch.timerCallback();
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user) << "not yet two seconds";
    now += 1.0;
    // Counted just before the check, so the earlier load's changes stay out of the difference.
    const auto before = barChanges;
    bar->fileWatch.timerCallback();
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::orphan);
    EXPECT_EQ (barChanges, before + 1) << "the manager's change reaches the bar's onChange";
    EXPECT_EQ (bar->buttonLabel(), "Mine") << "an orphan keeps its name";

    // The same path is filled again, and the check at 14000 turns the orphan back into a user
    // preset.
    test::writeBytes (file, test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}));
    now += 2000.0;
    bar->fileWatch.timerCallback();
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user);
    EXPECT_TRUE (bar->fileWatch.isTimerRunning());
}

TEST_F (PresetBarTest, FileWatchSleepsWhileTheWindowIsHiddenAndLooksAtOnceWhenItShows)
{
    makeBar();
    const auto file = putPreset ("Kit A/Mine.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    bar->fileWatch.setWindowShowing (false);
    EXPECT_FALSE (bar->fileWatch.isTimerRunning()) << "a hidden window's watch wakes nothing";

    // The file goes and comes back while hidden; each showing finds what is there at once.
    struct Step
    {
        bool present;
        PresetSlot::Origin shown;
    };
    // The order matters: the second step starts from the orphan the first one left.
    for (const auto step : {Step{false, PresetSlot::orphan}, Step{true, PresetSlot::user}})
    {
        bar->fileWatch.setWindowShowing (false);
        if (step.present)
            test::writeBytes (file, test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}));
        else
            ASSERT_TRUE (file.deleteFile());
        // Far less than the two-second interval, and no timer callback is called here, so only the
        // showing itself can bring the check.
        now += 10.0;
        bar->fileWatch.setWindowShowing (true);
        EXPECT_EQ (manager->activeSlot().origin, step.shown);
        EXPECT_TRUE (bar->fileWatch.isTimerRunning());
    }
}

TEST_F (PresetBarTest, OnlyTheFirstLibraryNoticeIsShown)
{
    make();
    bar = std::make_unique<PresetBarController> (*manager);
    // Uses up this bar's one notice although nobody could see it, so the next stays hidden even
    // with a host.
    manager->onNotice ("seen by nobody: no host yet");
    bar->setDialogHost (&host);
    manager->onNotice ("second");
    EXPECT_EQ (shown(), "(none)");

    // The new bar is constructed before the old one is destroyed, so the old one's destructor must
    // leave the new callbacks in place for the notice below to arrive.
    bar = std::make_unique<PresetBarController> (*manager);
    bar->setDialogHost (&host);
    manager->onNotice ("more than 10000 presets; list truncated");
    EXPECT_EQ (shown(), "Preset library | more than 10000 presets; list truncated | OK/0");
    EXPECT_EQ (dialog().metrics.alignment, 0) << "alerts keep their own layout";
    press (0);
    manager->onNotice ("again");
    EXPECT_EQ (shown(), "(none)");
}

TEST_F (PresetBarTest, SaveAsRefusesANameThenSavesIntoTheKitFolder)
{
    makeBar();
    // The slash in the kit name must not make a nested folder; the file lands in "Kit_A".
    drums::useKitFolders (*bar, [] { return juce::String ("Kit/A"); });
    bar->savePresetAs ("Suggested");
    EXPECT_EQ (shown(), "Save Preset | Preset name: | Cancel/1,Save/0 | Suggested");
    EXPECT_EQ (dialog().metrics.alignment, 1);
    EXPECT_EQ (dialog().textFieldChars, 24);

    answer ("a\tb", 1);
    EXPECT_EQ (shown(),
               "Couldn't save preset | Preset names can't contain control characters such as tabs or line "
               "breaks. | OK/0");
    press (0);
    EXPECT_EQ (shown(), "Save Preset | Preset name: | Cancel/1,Save/0 | a\tb") << "back with the typed text";

    // Spaces and dots around the name are dropped, which leaves "Word".
    answer ("  . Word. ", 1);
    EXPECT_EQ (shown(), "(none)");
    EXPECT_TRUE (userFile ("Kit_A/Word.kdpreset").existsAsFile());
    EXPECT_EQ (manager->activeSlot().id.toText(), "user:Kit_A/Word");

    // The same name again: asked first; Cancel leaves file and slot.
    const auto before = userFile ("Kit_A/Word.kdpreset").loadFileAsString();
    // Makes the slot differ from its file, so a cancelled overwrite shows as still modified and a
    // confirmed one changes the file's text.
    state.params->values["drive"] = 0.95;
    // With no suggestion the field starts with the active preset's name.
    bar->savePresetAs ({});
    EXPECT_EQ (shown(), "Save Preset | Preset name: | Cancel/1,Save/0 | Word");
    answer ("Word", 1);
    EXPECT_EQ (shown(), "Overwrite Preset | \"Word\" already exists. Replace it? | Cancel/1,Overwrite/0");
    press (0);
    EXPECT_EQ (userFile ("Kit_A/Word.kdpreset").loadFileAsString(), before);
    EXPECT_TRUE (manager->isModified());

    bar->savePresetAs ({});
    answer ("Word", 1);
    press (1);
    EXPECT_NE (userFile ("Kit_A/Word.kdpreset").loadFileAsString(), before);
    EXPECT_FALSE (manager->isModified());
}

TEST_F (PresetBarTest, RenameAndDeleteAskForUserPresetsOnly)
{
    makeBar();
    bar->renamePreset ({});
    bar->deletePreset();
    EXPECT_EQ (shown(), "(none)") << "no user preset";

    putPreset ("Kit A/Mine.kdpreset");
    putPreset ("Kit A/Taken.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    bar->renamePreset ({});
    EXPECT_EQ (shown(), "Rename Preset | New name: | Cancel/1,Rename/0 | Mine");
    // A usable name that clashes on disk; unlike the empty name further down, it ends the command
    // after the alert.
    answer ("Taken", 1);
    EXPECT_EQ (shown(), "Couldn't rename preset | A preset named \"Taken\" already exists | OK/0");
    press (0);
    EXPECT_EQ (shown(), "(none)") << "a file-side failure does not reopen the dialog";

    bar->renamePreset ({});
    answer ("", 1);
    EXPECT_EQ (shown(), "Couldn't rename preset | Type a name with at least one letter or number. | OK/0");
    press (0);
    // No new rename command is needed: closing the alert brought the rename dialog back.
    answer ("Kept", 1);
    EXPECT_EQ (manager->activeSlot().name, "Kept");
    EXPECT_TRUE (userFile ("Kit A/Kept.kdpreset").existsAsFile());

    bar->deletePreset();
    EXPECT_EQ (shown(), "Delete Preset | Delete \"Kept\"? This cannot be undone. | Cancel/1,Delete/2");
    press (0);
    EXPECT_TRUE (userFile ("Kit A/Kept.kdpreset").existsAsFile()) << "cancelled";
    bar->deletePreset();
    press (1);
    EXPECT_FALSE (userFile ("Kit A/Kept.kdpreset").exists());
    // Deleting through the bar empties the slot, whereas a file that vanishes by itself leaves an
    // orphan.
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::none);
}

TEST_F (PresetBarTest, ImportAndExportRunThroughTheChooser)
{
    makeBar();
    const auto outside = env.root().getChildFile ("outside");
    outside.createDirectory();
    chosen = outside.getChildFile ("other.kdpreset");
    // A valid document under another plugin's tag, so the refusal comes from the tag.
    test::writeBytes (chosen, test::presetDocument ("SOMEONE_ELSE", {}));
    bar->importPreset();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Import Preset");
    EXPECT_EQ (requests[0].pattern, "*.kdpreset");
    EXPECT_FALSE (requests[0].save);
    EXPECT_EQ (shown(), "Couldn't import other.kdpreset | That preset belongs to another plugin. | OK/0");
    EXPECT_EQ (barChanges, 1) << "onChange runs after a failed import too";
    press (0);
    EXPECT_TRUE (filesBelow (userFolder()).isEmpty());

    chosen = outside.getChildFile ("Good.kdpreset");
    test::writeBytes (chosen,
                      test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}, {{"drive", 0.7}}));
    bar->importPreset();
    EXPECT_EQ (shown(), "(none)");
    // The id comes from the file name, at the top of the user folder, although the document names
    // "Kit A".
    EXPECT_EQ (manager->activeSlot().id.toText(), "user:Good");
    EXPECT_DOUBLE_EQ (state.params->values["drive"], 0.7);

    const auto changesBefore = barChanges;
    chosen = juce::File();
    bar->importPreset();
    EXPECT_EQ (barChanges, changesBefore) << "a cancelled chooser does nothing";

    // Outside Windows, juce::File::getChildFile takes a path beginning with ~ as absolute, so a
    // plain join would lose the desktop folder.
    manager->activeSlot().name = "~Mine";
    chosen = outside.getChildFile ("exported.kdpreset");
    bar->exportPreset();
    // Refers into the vector, so it must not be used after the next chooser request, which may
    // move the elements.
    const auto& request = requests.back();
    EXPECT_EQ (request.title, "Export Preset");
    EXPECT_TRUE (request.save);
    EXPECT_TRUE (request.warnAboutOverwriting);
    EXPECT_EQ (request.start.getFileName(), "~Mine.kdpreset");
    EXPECT_EQ (request.start.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
        << "a name beginning with ~ stays on the desktop";
    EXPECT_EQ (readPresetFile (spec, chosen).status, 0);

    // A plain file used as a parent folder makes the write fail.
    const auto blocker = outside.getChildFile ("plain-file");
    test::writeBytes (blocker, "x");
    chosen = juce::File (blocker.getFullPathName() + "/inside.kdpreset");
    bar->exportPreset();
    EXPECT_TRUE (shown().startsWith ("Export failed | Couldn't ")) << shown();
}

TEST_F (PresetBarTest, OpenUserPresetsFolderCreatesAndRevealsIt)
{
    makeBar();
    juce::File revealed;
    // Records the folder in place of opening a file browser.
    bar->revealFolder = [&] (const juce::File& f) { revealed = f; };
    bar->openUserPresetsFolder();
    EXPECT_EQ (revealed, userFolder());
    EXPECT_TRUE (userFolder().isDirectory());
}

TEST_F (PresetBarTest, TheLastBarOwnsTheManagerCallbacksAndDialogsOutliveNoBar)
{
    makeBar();
    auto second = std::make_unique<PresetBarController> (*manager);
    int secondChanges = 0;
    second->onChange = [&] { ++secondChanges; };
    // Destroying the older bar must not clear callbacks that the newer one has taken over.
    bar.reset();
    ASSERT_TRUE (manager->onChange != nullptr) << "the first bar no longer owned them";
    manager->onChange();
    EXPECT_EQ (secondChanges, 1);

    second->setDialogHost (&host);
    // The open dialog belongs to the host, so it is still there to answer after its bar is
    // destroyed.
    second->savePresetAs ("Late");
    second.reset();
    EXPECT_EQ (manager->onChange, nullptr);
    EXPECT_EQ (manager->onNotice, nullptr);
    answer ("Late", 1); // the bar is gone: the handler does nothing
    EXPECT_FALSE (userFile ("Late.kdpreset").exists());
}

TEST_F (PresetBarTest, WithoutAHostNothingIsShownAndNothingChanges)
{
    make();
    bar = std::make_unique<PresetBarController> (*manager);
    bar->savePresetAs ("x");
    bar->alert ("t", "m", [] (const Dialog::Result&) { FAIL() << "no host, no callback"; });
    EXPECT_EQ (shown(), "(none)");
    EXPECT_TRUE (filesBelow (data).isEmpty());

    // Declared outside the block so it can be read after the host has gone; a SafePointer turns
    // null when its component is deleted.
    juce::Component::SafePointer<DialogOverlay> left;
    {
        juce::Component shortLived;
        bar->setDialogHost (&shortLived);
        bar->alert ("t", "m");
        left = findDialogOverlay (&shortLived);
        ASSERT_NE (left, nullptr);
    }
    EXPECT_EQ (left, nullptr) << "an overlay never answered goes away with its host";

    juce::Component window, inner;
    window.addAndMakeVisible (inner);
    bar->setDialogHost (&inner);
    EXPECT_EQ (bar->dialogHostComponent(), &window) << "the top-level component";
    // Detaches the bar before these local components are destroyed, since the fixture's bar
    // outlives them.
    bar->setDialogHost (nullptr);
    EXPECT_EQ (bar->dialogHostComponent(), nullptr);
}
} // namespace
} // namespace halvek
