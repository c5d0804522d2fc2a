// The generic About panel: opened by the settings menu's "About..." over the generic editor (whose
// processor has no About box of its own), its rows for release and other builds, the website and
// export rows, the three ways it closes, the export written where the user chose, a failed write
// shown, and where the save dialog starts (the desktop only when it exists, else the home folder).
#include "settings/about/AboutPanel.h"
#include "editor/look/Dialog.h"
#include "editor/look/DialogOverlay.h"
#include "settings/about/MachineInfoExport.h"
#include "tests/settings/engine/SettingsEditorFixture.h"

namespace halvek::drums::testing
{
namespace
{
// Checks the About panel in two ways: opened from the settings menu over a running editor, and
// built directly from a made-up BuildInfo to try kinds of build the test binary is not. In the
// editor the panel is looked up by its test id, so a closed panel is one that panel() no longer
// finds. Exports replace the panel's chooseFile hook and so need no save dialog. References from
// openFromMenu hold only until the panel closes.
class AboutPanelTest : public SettingsEditorTest
{
protected:
    // Gives null both when nothing has the id and when another kind of dialog has it.
    AboutPanel* panel() { return dynamic_cast<AboutPanel*> (test::findByTestId (*editor, "dialog")); }
    AboutPanel& openFromMenu()
    {
        // Throws because a function that returns a reference cannot use gtest's ASSERT macros.
        if (!pickFromSettingsMenu ("About...") || panel() == nullptr)
            throw std::runtime_error ("no About panel");
        return *panel();
    }
    bool closed()
    {
        return test::runMessageLoopUntil ([this] { return panel() == nullptr; }, std::chrono::seconds (3));
    }
};

// The fixed time, the build number "77" and the final true reappear in the label texts that the
// tests expect.
BuildInfo buildOf (const juce::String& type, const juce::String& commit,
                   const juce::String& website = "https://kiru.halvek.example/")
{
    return {"Kiru Vazez", "1.2.1", type, commit, "2025-01-02 03:04:05", website, "77", true};
}

TEST_F (AboutPanelTest, TheMenusAboutItemShowsTheReleasePanelAndItClosesThreeWays)
{
    openEditor();
    auto& about = openFromMenu();
    EXPECT_EQ (about.getWidth(), 380);
    // The 15 pixels between the two heights are the commit row, which a release leaves out.
    EXPECT_EQ (about.getHeight(), kiru::buildInfo().buildType == "Release" ? 245 : 260);
    EXPECT_EQ (about.titleLabel().getText(), kiru::buildInfo().productName);
    EXPECT_EQ (about.versionLabel().getText(), "Version " + kiru::buildInfo().versionText());
    EXPECT_NE (about.exportButton(), nullptr);
    EXPECT_EQ (testId (*about.exportButton()), "about.export");
    EXPECT_EQ (about.exportButton()->getButtonText(), "Save Machine Info for Support");
    EXPECT_NE (about.logoDrawable(), nullptr) << "the wordmark parses";
    EXPECT_TRUE (about.hasKeyboardFocus (true));
    test::checkWhatAUserSees (about);
    test::keepSnapshots (about, "about-panel");

    click ("dialog.done");
    EXPECT_TRUE (closed()) << "the close button";
    // Each way of closing needs a panel of its own, and the old reference is not used again.
    openFromMenu();
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (closed()) << "Escape";
    auto& again = openFromMenu();
    // Clicks arrive in editor coordinates, so the point inside the panel is converted first.
    mouse->click (editor->getLocalPoint (&again, juce::Point<float> (20.0f, 100.0f)));
    test::runMessageLoopFor (std::chrono::milliseconds (30));
    EXPECT_NE (panel(), nullptr) << "a click on the panel itself keeps it";
    // The bottom left corner of the editor, which the panel in front of the veil does not reach.
    mouse->click ({3.0f, (float)editor->getHeight() - 3.0f});
    EXPECT_TRUE (closed()) << "a click on the veil beside it";
}

TEST_F (AboutPanelTest, OtherBuildsShowTheirCommitAndAMissingWebsiteLeavesItsRowEmpty)
{
    // Built without an editor. The null second argument stands for no processor, so these panels
    // have no export button.
    AboutPanel release (buildOf ("Release", "abc1234"), nullptr);
    EXPECT_FALSE (release.showsCommit());
    EXPECT_EQ (release.getHeight(), 245);
    // The commit row needs both a build other than a release and a known commit, so this debug
    // build is as low as a release.
    AboutPanel unknown (buildOf ("Debug", "unknown"), nullptr);
    EXPECT_FALSE (unknown.showsCommit());
    EXPECT_EQ (unknown.getHeight(), 245);
    AboutPanel debug (buildOf ("Debug", "abc1234"), nullptr);
    EXPECT_TRUE (debug.showsCommit());
    EXPECT_EQ (debug.getHeight(), 260);
    // The bytes c2 b7 are a middle dot in UTF-8, which JUCE must be told, since it expects plain
    // ASCII from a char pointer. The star is not part of the commit passed in.
    EXPECT_EQ (debug.commitLabel().getText(),
               juce::String (juce::CharPointer_UTF8 ("commit abc1234* \xc2\xb7 built 2025-01-02 03:04:05")));
    EXPECT_EQ (debug.versionLabel().getText(), "Version 1.2.1 (77)");
    // The link shows the address without its scheme and closing slash.
    EXPECT_EQ (debug.websiteLink().getButtonText(), "kiru.halvek.example");

    AboutPanel noSite (buildOf ("Release", "abc1234", ""), nullptr);
    EXPECT_FALSE (noSite.websiteLink().isVisible());
    EXPECT_EQ (noSite.makerLabel().getY(), release.makerLabel().getY()) << "the rows keep their places";
    EXPECT_EQ (noSite.exportButton(), nullptr) << "no processor, no export";
    EXPECT_TRUE (
        noSite.makerLabel().getText().contains (juce::String (juce::Time::getCurrentTime().getYear())));
}

TEST_F (AboutPanelTest, TheExportWritesTheReportWithCrLfWhereTheUserChoseAndAFailedWriteSaysWhy)
{
    openEditor();
    auto& about = openFromMenu();
    const auto target = env.home().getChildFile ("Kiru Vazez-machine-info.txt");
    // Answers at once instead of opening a dialog, so the file is already written when the click
    // returns.
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (target); };
    click ("about.export");
    ASSERT_TRUE (target.existsAsFile());
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith (kiru::buildInfo().productName + " ")) << text;
    // Takes out the CR LF pairs and looks for what is left: "a\r\nb\n" would leave a lone line
    // feed and fail.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "CR LF throughout";
    EXPECT_FALSE (text.contains (env.home().getFullPathName())) << "no home folder";

    // The parent folder does not exist, so the write must fail. The panel is still open after the
    // first export and is used again.
    const auto nowhere = env.root().getChildFile ("no such folder/info.txt");
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (nowhere); };
    click ("about.export");
    EXPECT_FALSE (nowhere.exists()) << "nothing half written";
    auto* overlay = findDialogOverlay (&editor->dialogLayerComponent());
    auto* dialog = overlay != nullptr ? dynamic_cast<Dialog*> (overlay->panel()) : nullptr;
    ASSERT_NE (dialog, nullptr) << "the failure is shown";
    // The message begins with the full path and a colon, with the reason after it.
    EXPECT_TRUE (dialog->message.startsWith (nowhere.getFullPathName() + ": ")) << dialog->message;
}

TEST_F (AboutPanelTest, TheSaveDialogStartsOnTheDesktopOnlyWhenItExists)
{
    const auto home = env.home();
    ASSERT_TRUE (home.createDirectory());
    const juce::String name ("Kiru Vazez-machine-info.txt");
    EXPECT_EQ (machineInfoStartFile ("Kiru Vazez"), home.getChildFile (name))
        << "no Desktop: the home folder";

    // With the folder in place and no user-dirs.dirs written yet, the plain name Desktop is used.
    ASSERT_TRUE (home.getChildFile ("Desktop").createDirectory());
    EXPECT_EQ (machineInfoStartFile ("Kiru Vazez"), home.getChildFile ("Desktop").getChildFile (name));

    // A desktop of another name, as the user's folder settings give it.
    const auto desk = home.getChildFile ("Schreibtisch");
    ASSERT_TRUE (desk.createDirectory());
    ASSERT_TRUE (env.configHome().createDirectory());
    // The setting wins although the folder Desktop still exists, and $HOME in it must be expanded
    // to the test's home folder.
    ASSERT_TRUE (env.configHome()
                     .getChildFile ("user-dirs.dirs")
                     .replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    EXPECT_EQ (machineInfoStartFile ("Kiru Vazez"), desk.getChildFile (name));
    // Now the named folder is gone while Desktop is still there. The start file goes to the home
    // folder, not back to Desktop.
    ASSERT_TRUE (desk.deleteRecursively());
    EXPECT_EQ (machineInfoStartFile ("Kiru Vazez"), home.getChildFile (name))
        << "a named desktop that is gone";
}
} // namespace
} // namespace halvek::drums::testing
