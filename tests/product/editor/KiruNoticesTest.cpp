// Notices reported to the product's processor show in its editor as "OK" dialogs, one at a time
// and only while nothing else is shown in the dialog layer; the loaded kit's content-version
// notices never show; "notices off" closes the one on screen and swallows the rest.
#include "editor/look/Dialog.h"
#include "editor/menu/DevCommands.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
// Follows a notice from report() into the processor's queue, on to the editor's presenter as the
// editor ticks, and out as a dialog in the editor's layer. The processor is made before the editor
// that opens on it. The tests move time themselves, with tickUntil, direct timerCallback calls or
// short runs of the message loop, and then compare three places: the dialog on screen, the
// presenter's waiting count and the processor's queue. The "notices" command reads the accepted
// titles back.
class KiruNoticesTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        makeProcessor();
        openEditor();
    }

    void report (const char* key, const char* title)
    {
        processor->notices_.report ({1, key, title, juce::String (title) + " happened.", 0});
    }

    // The dialog on screen in the editor's dialog layer, or null.
    halvek::Dialog* shownDialog()
    {
        auto* overlay = halvek::findDialogOverlay (&editor->dialogLayerComponent());
        // A panel of another type also gives null, so null does not prove that the layer is empty.
        return overlay != nullptr ? dynamic_cast<halvek::Dialog*> (overlay->panel()) : nullptr;
    }
    juce::String shownTitle()
    {
        // No dialog reads as an empty title, so tickUntil conditions can poll this without a null
        // check.
        auto* d = shownDialog();
        return d != nullptr ? d->title : juce::String();
    }
    void pressOk()
    {
        auto* d = shownDialog();
        // The asserts guard the accesses below, but they leave only this helper; the calling test
        // runs on.
        ASSERT_NE (d, nullptr);
        ASSERT_EQ (d->buttonComponents.size(), 1u);
        EXPECT_EQ (d->buttonComponents[0]->getButtonText(), "OK");
        clickOn (*d->buttonComponents[0]);
    }
    juce::String command (const char* name, const juce::String& argument = {})
    {
        const auto reply = halvek::e2e::DevCommands::run (name, {argument});
        return reply ? reply->text : "<none>";
    }
};

TEST_F (KiruNoticesTest, NoticesReportedTogetherShowOneAtATimeAndWaitWhileAnotherPanelIsUp)
{
    // Reported first on purpose: if it were not held back, it would be the oldest and "First"
    // would not lead.
    report ("content-outdated-TeskGroove", "TeskGroove has an update");
    report ("a", "First");
    report ("b", "Second");
    report ("c", "Third");
    ASSERT_TRUE (tickUntil ([&] { return shownTitle().isNotEmpty(); }));
    EXPECT_EQ (shownTitle(), "First") << "the oldest notice first; the content notice is never shown";
    EXPECT_TRUE (command ("layers").endsWith ("dialog")) << command ("layers");
    EXPECT_EQ (shownDialog()->message, "First happened.");
    for (int i = 0; i < 10; ++i)
        editor->timerCallback();
    EXPECT_EQ (shownTitle(), "First") << "one dialog at a time";

    pressOk();
    ASSERT_TRUE (tickUntil ([&] { return shownTitle() == "Second"; }));

    // The About box opened as the second closes: the third notice waits until it is gone.
    pressOk();
    // Opened before the ticks below, so the layer is taken when the presenter next gets a chance
    // to show "Third".
    processor->showAbout (editor.get());
    for (int i = 0; i < 10; ++i)
        editor->timerCallback();
    EXPECT_EQ (shownDialog(), nullptr) << "no notice over the About box";
    EXPECT_EQ (editor->noticesPresenter()->waiting(), 1u);
    clickOn (byTestId ("dialog.done"));
    ASSERT_TRUE (tickUntil ([&] { return shownTitle() == "Third"; }));

    EXPECT_EQ (command ("notices"), "First|Second|Third") << "the titles accepted for showing, in order";
    EXPECT_TRUE (processor->notices_.queued().empty());
}

TEST_F (KiruNoticesTest, NoticesOffClosesTheDialogOnScreenAndLaterNoticesNeverShow)
{
    report ("a", "First");
    ASSERT_TRUE (tickUntil ([&] { return shownTitle() == "First"; }));

    EXPECT_EQ (command ("notices", "OFF"), "First") << "only exactly \"off\" switches off";
    EXPECT_NE (shownDialog(), nullptr);

    EXPECT_EQ (command ("notices", "off"), "First");
    // Runs the message loop before looking, so a close that finishes in a posted message is
    // counted.
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_EQ (shownDialog(), nullptr) << "the dialog on screen is gone";

    report ("b", "Second");
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (20));
    for (int i = 0; i < 10; ++i)
        editor->timerCallback();
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_EQ (editor->noticesPresenter()->waiting(), 0u) << "marked shown, never displayed";
}

TEST_F (KiruNoticesTest, NoticesNotYetShownGoBackToTheCentreWhenTheEditorCloses)
{
    // Must come before the report; on a free layer "First" would go on screen and the waiting
    // count would not stay at 1.
    processor->showAbout (editor.get()); // keeps the layer busy
    report ("a", "First");
    ASSERT_TRUE (tickUntil ([&] { return editor->noticesPresenter() != nullptr && editor->noticesPresenter()->waiting() == 1; }));
    editor->removeFromDesktop();
    // The processor is told while the editor still exists; reset() destroys it only afterwards.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    const auto queued = processor->notices_.queued();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].title, "First");
}
} // namespace
