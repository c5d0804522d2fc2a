// The About box opened from the settings menu over the product's editor: what it shows, the
// installed kits' licences and credits behind its "Kit credits" link, the export of the machine
// information through its button, and closing it.
#include "editor/look/Dialog.h"
#include "product/editor/AboutBox.h"
#include "tests/content/support/PlayableKit.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
// SetUp leaves a processor and an open editor unless a subclass answers kitsFirst() with true.
// Such a subclass must write its kits and then call makeProcessor() and openEditor() itself before
// openFromMenu(), which works through the open editor's header.
class KiruAboutTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        // The test object is complete when SetUp runs, so this virtual call reaches the subclass's
        // answer; from a constructor it would get the base's false.
        if (!kitsFirst())
        {
            makeProcessor();
            openEditor();
        }
    }

    // A test that installs kits before the processor is made opens the editor itself.
    virtual bool kitsFirst() const { return false; }

    // Picks "About..." from the header's settings menu.
    kiru::KiruAbout& openFromMenu()
    {
        pickFromSettingsMenu ("About...");
        auto* about = dynamic_cast<kiru::KiruAbout*> (findTestId ("dialog"));
        // A null here means either no dialog at all or a dialog of another type, since the cast
        // passes null through. ASSERT macros need a function returning void, so a helper that
        // returns a reference throws to end the test.
        if (about == nullptr)
            throw std::runtime_error ("no About box");
        return *about;
    }
};

TEST_F (KiruAboutTest, TheMenusAboutItemShowsTheBoxWithTheVersionAndItsControls)
{
    auto& about = openFromMenu();
    EXPECT_TRUE (about.isShowing());
    // The centring sum in the last credits test uses the same 451, so a new width has to be
    // entered in both places.
    EXPECT_EQ (about.getWidth(), 451);
    EXPECT_EQ (about.getHeight(), 463);
    EXPECT_EQ (about.version(),
               "Version " + kiru::buildInfo().version + " (" + kiru::buildInfo().buildNumber + ")");
    // The year is read from the clock during the run, so a box with a fixed year would pass only
    // until the next New Year.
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
    // The box is looked up by id while the message loop runs, because the `about` reference may be
    // dead once the close button has worked.
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return findTestId ("about.export") == nullptr; }))
        << "the close button removes the box";
}

TEST_F (KiruAboutTest, SavingMachineInfoWritesTheReportWithCrLfAndNoHomeFolder)
{
    auto& about = openFromMenu();
    const auto target = env.home().getChildFile ("Desktop/Kiru Vazez-machine-info.txt");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The answer is given inside the call, so no file window opens and the file must exist as soon
    // as clickOn returns; the check below does not wait. The lambda holds `target` by reference
    // and is good only within this test body.
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (target); };
    clickOn (byTestId ("about.export"));

    ASSERT_TRUE (target.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (
        text.startsWith (kiru::buildInfo().productName + " " + kiru::buildInfo().version + " (Release)\r\n"))
        << text;
    // Taking out the CR LF pairs leaves a line feed only where no carriage return stood before it:
    // "a\r\nb\n" becomes "ab\n" and fails.
    EXPECT_EQ (text.replace ("\r\n", "").containsChar ('\n'), false) << "every line ends with CR LF";
    // The line ends on both sides hold the heading to a line of its own, so the same word inside
    // another line does not count.
    EXPECT_TRUE (text.contains ("\r\n[Plugin]\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n[System]\r\nOS: ")) << text;
    EXPECT_TRUE (text.contains ("\r\n[Kits]\r\n")) << "the processor's diagnostics follow";
    EXPECT_FALSE (text.contains (env.home().getFullPathName())) << "no home folder path: " << text;
    // This bars every question mark, so a report line that used one for an unknown value would
    // fail too.
    EXPECT_FALSE (text.contains ("?")) << "no query strings";
    EXPECT_TRUE (about.isShowing()) << "the box stays open";
}

TEST_F (KiruAboutTest, AFailedSaveSaysWhyInADialog)
{
    auto& about = openFromMenu();
    // The parent folder is left uncreated, unlike in the test above, so the path is accepted as a
    // choice and the failure comes from writing.
    const auto target = env.root().getChildFile ("no such folder/info.txt");
    about.chooseFile = [&] (std::function<void (const juce::File&)> answer) { answer (target); };
    clickOn (byTestId ("about.export"));
    EXPECT_FALSE (target.exists());
    auto* overlay = halvek::findDialogOverlay (&editor->dialogLayerComponent());
    // A missing overlay and a panel of another type both end as null, so the assertion below
    // reports them and nothing is dereferenced first.
    auto* dialog = overlay != nullptr ? dynamic_cast<halvek::Dialog*> (overlay->panel()) : nullptr;
    ASSERT_NE (dialog, nullptr) << "the failure is shown, not swallowed";
    // Only the path and the separator are fixed; the reason after them is left open.
    EXPECT_TRUE (dialog->message.startsWith (target.getFullPathName() + ": ")) << dialog->message;
}

// SetUp stops short of the processor here, so each test calls installKits() first: it puts both
// kits on disk and then does the two steps SetUp left out.
class KiruAboutCreditsTest : public KiruAboutTest
{
protected:
    bool kitsFirst() const override { return true; }

    // The two product kits as a user has them: TeskGroove kept as source files with its content
    // record beside the description, TeskGrande a packed kit with the record inside.
    void installKits (const juce::String& grooveRecord, const std::string& grandeRecord)
    {
        // The kit goes first so that its folder is there for content.json, which lies next to the
        // file kitFile() names.
        writeProductKit (KiruProcessor::groove);
        ASSERT_TRUE (juce::File (kitFile (KiruProcessor::groove))
                         .getSiblingFile ("content.json")
                         .replaceWithText (grooveRecord));
        halvek::test::writePlayableKit (env.kitsFolder().getChildFile ("TeskGrande.hkit"), "TeskGrande",
                                        "1.0", grandeRecord);
        makeProcessor();
        openEditor();
    }

    juce::TextEditor& creditsText()
    {
        return dynamic_cast<juce::TextEditor&> (byTestId ("about.credits.text"));
    }
};

TEST_F (KiruAboutCreditsTest, KitCreditsListEachInstalledKitsLicenceAndCreditsInThePicturesPlace)
{
    installKits (
        R"({"version": 26, "licence": "GPL", "credits": ["Recorded by Glen MacArthur", "From the Hydrogen drum kit \"The Black Pearl 1.0\""]})",
        R"({"version": 26, "kit": "TeskGrande", "licence": "GPL version 2\nor later",)"
        R"( "credits": ["Recorded by Vladimir\u0007 Sadovnikov", 7, "  "], "source": {"name": "Forzee"}})");
    auto& about = openFromMenu();
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return byTestId ("about.credits").isVisible(); }))
        << "the kits' records are read in the background";
    EXPECT_FALSE (creditsText().isVisible()) << "the picture shows first";
    EXPECT_TRUE (halvek::test::controlsOutsideParents (about).empty());
    EXPECT_TRUE (halvek::test::overlappingControls (about).empty()) << "the link sits beside the web site's";
    EXPECT_EQ (byTestId ("about.credits").getY(), byTestId ("about.website").getY()) << "on the version line";

    clickOn (byTestId ("about.credits"));
    ASSERT_TRUE (creditsText().isShowing());
    EXPECT_TRUE (about.showsKitCredits());
    // TeskGrande comes first although TeskGroove was written first. The control character turns
    // into a space, hence two in a row, while 7 and the blank entry give no line; the licence
    // keeps its line break.
    EXPECT_EQ (creditsText().getText(), "TeskGrande\n"
                                        "Recorded by Vladimir  Sadovnikov\n"
                                        "Licence: GPL version 2\nor later\n"
                                        "\n"
                                        "TeskGroove\n"
                                        "Recorded by Glen MacArthur\n"
                                        "From the Hydrogen drum kit \"The Black Pearl 1.0\"\n"
                                        "Licence: GPL\n");
    EXPECT_TRUE (creditsText().isReadOnly());
    halvek::test::keepSnapshots (about, "about-credits");

    clickOn (byTestId ("about.credits"));
    EXPECT_FALSE (creditsText().isVisible()) << "a second click shows the picture again";
    // The credits are brought back so that Escape is tried with the text editor on show, when it
    // could take the key.
    clickOn (byTestId ("about.credits"));
    ASSERT_TRUE (creditsText().isVisible());
    // The text takes no keys: Escape, through the window, still reaches the box and closes it.
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return findTestId ("about.credits") == nullptr; }))
        << "Escape closes the box while the credits show";
}

TEST_F (KiruAboutCreditsTest, AKitWithoutCreditsIsLeftOutAndWithoutAnyTheLinkStaysHidden)
{
    installKits (R"({"version": 26, "label": "1.0"})", R"({"version": 26, "label": "1.0"})");
    auto& about = openFromMenu();
    // A link that stays hidden gives nothing to wait for, so the background reading gets a fixed
    // half second; checked at once, the link would be hidden in any case.
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (500));
    EXPECT_FALSE (byTestId ("about.credits").isVisible());
    // The version line as it is without the link: the version and the web site centred.
    const auto& website = byTestId ("about.website");
    const auto font = kiru::style::font (false, 13.908002f);
    const float line =
        font.getStringWidthFloat (about.version()) + 21.777004f +
        font.getStringWidthFloat (dynamic_cast<const juce::Button&> (website).getButtonText()) + 14.372822f;
    // A line centred in the box ends at half the box's width plus half its own. Texts 100 and 80
    // wide make a line of 216.15, which ends at (451 + 216.15) / 2 = 333.6. The tolerance of 1
    // covers bounds held in whole pixels.
    EXPECT_NEAR (website.getRight(), (451.0f + line) / 2.0f, 1.0f);
}

TEST_F (KiruAboutTest, NullEditorOpensNothing)
{
    kiru::showAbout (nullptr, *processor);
    EXPECT_EQ (findTestId ("about.export"), nullptr);
}
} // namespace
