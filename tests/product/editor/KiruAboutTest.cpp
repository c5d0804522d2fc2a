// The About box opened from the settings menu over the product's editor: what it shows, the
// export of the machine information through its button, and closing it.
#include "editor/look/Dialog.h"
#include "product/editor/AboutBox.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
class KiruAboutTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        makeProcessor();
        openEditor();
    }

    // Picks "About..." from the header's settings menu.
    kiru::KiruAbout& openFromMenu()
    {
        pickFromSettingsMenu ("About...");
        auto* about = dynamic_cast<kiru::KiruAbout*> (findTestId ("dialog"));
        if (about == nullptr)
            throw std::runtime_error ("no About box");
        return *about;
    }
};

TEST_F (KiruAboutTest, TheMenusAboutItemShowsTheBoxWithTheVersionAndItsControls)
{
    auto& about = openFromMenu();
    EXPECT_TRUE (about.isShowing());
    EXPECT_EQ (about.getWidth(), 451);
    EXPECT_EQ (about.getHeight(), 463);
    EXPECT_EQ (about.version(), "Version " + kiru::buildInfo().version + " (" + kiru::buildInfo().buildNumber + ")");
    EXPECT_TRUE (about.copyright().contains (juce::String (juce::Time::getCurrentTime().getYear())));
    EXPECT_TRUE (about.image().isValid()) << "the product picture is held in the program";
    EXPECT_EQ (about.image().getWidth(), 792);
    auto& link = dynamic_cast<juce::Button&> (byTestId ("about.website"));
    EXPECT_TRUE (link.isVisible());
    EXPECT_EQ (link.getButtonText(), juce::URL (kiru::buildInfo().website).getDomain());
    EXPECT_TRUE (halvek::test::controlsOutsideParents (about).empty());
    EXPECT_TRUE (halvek::test::overlappingControls (about).empty());
    halvek::test::keepSnapshots (about, "about");

    clickOn (byTestId ("dialog.done"));
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return findTestId ("about.export") == nullptr; }))
        << "the close button removes the box";
}

TEST_F (KiruAboutTest, SavingMachineInfoWritesTheReportWithCrLfAndNoHomeFolder)
{
    auto& about = openFromMenu();
    const auto target = env.home().getChildFile ("Desktop/Kiru Vazez-machine-info.txt");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (target); };
    clickOn (byTestId ("about.export"));

    ASSERT_TRUE (target.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith (kiru::buildInfo().productName + " " + kiru::buildInfo().version + " (Release)\r\n")) << text;
    EXPECT_EQ (text.replace ("\r\n", "").containsChar ('\n'), false) << "every line ends with CR LF";
    EXPECT_TRUE (text.contains ("\r\n[Plugin]\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n[System]\r\nOS: ")) << text;
    EXPECT_TRUE (text.contains ("\r\n[Kits]\r\n")) << "the processor's diagnostics follow";
    EXPECT_FALSE (text.contains (env.home().getFullPathName())) << "no home folder path: " << text;
    EXPECT_FALSE (text.contains ("?")) << "no query strings";
    EXPECT_TRUE (about.isShowing()) << "the box stays open";
}

TEST_F (KiruAboutTest, AFailedSaveSaysWhyInADialog)
{
    auto& about = openFromMenu();
    const auto target = env.root().getChildFile ("no such folder/info.txt");
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (target); };
    clickOn (byTestId ("about.export"));
    EXPECT_FALSE (target.exists());
    auto* overlay = halvek::findDialogOverlay (&editor->dialogLayerComponent());
    auto* dialog = overlay != nullptr ? dynamic_cast<halvek::Dialog*> (overlay->panel()) : nullptr;
    ASSERT_NE (dialog, nullptr) << "the failure is shown, not swallowed";
    EXPECT_TRUE (dialog->message.startsWith (target.getFullPathName() + ": ")) << dialog->message;
}

TEST_F (KiruAboutTest, NullEditorOpensNothing)
{
    kiru::showAbout (nullptr, *processor);
    EXPECT_EQ (findTestId ("about.export"), nullptr);
}
} // namespace
