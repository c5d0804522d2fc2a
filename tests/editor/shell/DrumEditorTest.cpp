// The generic editor over a processor: its plain layout without a skin, the scaled layout of a
// skin with the persisted scale and the display's limit, the state report, closing twice, the
// collapse toggle pressed as a user would, and the hit log the editor drains when it opens.
#include "tests/editor/shell/EditorFixture.h"

#include "editor/shell/MenuAudit.h"

namespace halvek::drums::testing
{
namespace
{
// The tests build a processor, open an editor over it and call the editor's timerCallback by hand,
// so each expectation follows a known number of ticks. Results are read from three places: the
// editor's own geometry and state text, the processor's log, and the processor's stored state. The
// processor has to outlive the editor that refers to it, so it is declared first and destroyed
// last. Only the collapse, skin and page tests go through openOnSkin, which also ticks until the
// skin is there.
TEST_F (EditorTest, WithoutASkinTheEditorOpensAtThePlainSizeWithTheGenericBars)
{
    auto processor = makeProcessor (256);
    DrumEditor editor (*processor);
    editor.open();
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 36 + 22 + 640);
    editor.timerCallback();
    EXPECT_EQ (editor.header().getBounds(), juce::Rectangle<int> (0, 0, 1100, 36));
    EXPECT_EQ (editor.footer().getBounds(), juce::Rectangle<int> (0, 676, 1100, 22));
    EXPECT_FLOAT_EQ (editor.dialogLayerComponent().appliedScale, 1.12f);
    EXPECT_FALSE (editor.dialogLayerComponent().isVisible());
    // No kit is loaded here, so the kit's name is empty and leaves the gap before the comma.
    EXPECT_EQ (editor.stateText(), "idle, kit , skin none (hidden)");
    EXPECT_TRUE (logged (*processor, "state: idle, kit , skin none (hidden)"));
    EXPECT_TRUE (logged (*processor, "editor first tick"));
    EXPECT_NE (test::findByTestId (editor, "header.master"), nullptr);
    test::checkWhatAUserSees (editor);
    // Every menu the editor's controls open has rows of one height, at scale 1 and 2.
    for (const float scale : {1.0f, 2.0f})
    {
        editor.setTransform (juce::AffineTransform::scale (scale));
        const auto audit = halvek::testing::auditMenuSizes (editor);
        // An audit that found no controls would also report no problems, so the count is checked
        // first.
        EXPECT_GT (audit.controls, 0);
        // GoogleTest evaluates the streamed message only on failure, so front() is never called on
        // an empty list.
        EXPECT_TRUE (audit.problems.empty()) << "scale " << scale << ": " << audit.problems.front();
    }
}

TEST_F (EditorTest, ClosingTwiceLogsTheCloseOnce)
{
    auto processor = makeProcessor (256);
    {
        // The inner scope makes the destructor run after closeDown(), which is the second close,
        // before the log is counted.
        DrumEditor editor (*processor);
        editor.open();
        editor.closeDown();
    }
    EXPECT_EQ (countLogged (*processor, "editor closed"), 1);
    EXPECT_FALSE (processor->tickProbe_.armed.load());
}

TEST_F (EditorTest, ASkinScalesTheWindowFromThePersistedScaleWithinTheDisplaysLimit)
{
    auto [processor, opened] = openOnSkin ({"main", "mixer"});
    // openOnSkin only records a failure when the skin doesn't arrive in time and still returns, so
    // this stops the test before the null skin is used.
    ASSERT_NE (opened->skin(), nullptr);
    auto& editor = *opened;
    EXPECT_EQ (editor.skin()->pageShown(), "main");
    EXPECT_TRUE (editor.stateText().startsWith ("idle, kit ")) << editor.stateText();
    EXPECT_TRUE (editor.stateText().endsWith (", skin kit")) << editor.stateText();

    const int full = 36 + 22 + 500;
    struct Case
    {
        float stored, scale;
    };
    // The limit depends on the display the test runs on, so it is asked for and not written as a
    // number.
    const float limit = editor.maximumScale();
    EXPECT_GE (limit, 1.0f);
    // A stored 0 gives scale 1 and is not raised to the minimum, while 0.5 is raised to 0.75; 1.25
    // is kept and 3 is cut to the limit.
    for (const auto c : {Case{0.0f, 1.0f}, Case{0.5f, 0.75f}, Case{1.25f, 1.25f}, Case{3.0f, limit}})
    {
        editor.setWindowScale (c.stored);
        EXPECT_NEAR (editor.scaleApplied(), c.scale, 1.0e-4f) << c.stored;
        EXPECT_NEAR (editor.getWidth(), 800.0f * c.scale, 2.0f) << c.stored;
        // The height follows from the width the editor really got, so the proportions hold after
        // rounding: a width of 1000 gives 558 * 1000 / 800 = 697.5, rounded to 698.
        EXPECT_EQ (editor.getHeight(), juce::roundToInt ((double) full * editor.getWidth() / 800.0)) << c.stored;
        EXPECT_NEAR (editor.skin()->getTransform().mat00, (float) editor.getWidth() / 800.0f, 1.0e-4f);
        test::checkWhatAUserSees (editor);
    }

    // One pixel short of the width's scale keeps it; two switch to the height's.
    editor.setWindowScale (1.0f);
    editor.setSize (800, full - 1);
    EXPECT_FLOAT_EQ (editor.header().getTransform().mat00, 1.0f);
    // 556 of 558 pixels gives a scale of about 0.9964, which the header takes although the width
    // still fits scale 1.
    editor.setSize (800, full - 2);
    EXPECT_FLOAT_EQ (editor.header().getTransform().mat00, (float) (full - 2) / (float) full);
    EXPECT_FLOAT_EQ (processor->state_.skinScale.get(), (float) (full - 2) / (float) full) << "a user's resize is kept";
}

TEST_F (EditorTest, TheCollapseButtonShowsOnlyHeaderAndFooterAndAgainTheKit)
{
    auto [processor, opened] = openOnSkin ({"main"});
    ASSERT_NE (opened->skin(), nullptr);
    auto& editor = *opened;
    auto* collapse = dynamic_cast<juce::Button*> (test::findByTestId (editor, "header.collapse"));
    ASSERT_NE (collapse, nullptr);
    collapse->triggerClick();
    // triggerClick() only posts the click, so the message loop must run before its effect can be
    // checked.
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_TRUE (processor->state_.collapsed.get());
    EXPECT_FALSE (editor.skin()->isVisible());
    EXPECT_EQ (editor.getHeight(), 36 + 22);
    test::checkWhatAUserSees (editor);
    collapse->triggerClick();
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_TRUE (editor.skin()->isVisible());
    EXPECT_EQ (editor.getHeight(), 36 + 22 + 500);
}

TEST_F (EditorTest, OpeningTheEditorMarksEarlierHitsSeenAndLaterHitsAreLoggedWithTheirPieces)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    // The 2048 frames are rendered in blocks of 256, so the note at frame 300 falls in the second
    // block.
    run (*processor, 2048, 256, {noteOn (0, RenderKit::kickNote, 100), noteOn (300, RenderKit::kickNote, 60)});
    DrumEditor editor (*processor);
    editor.open();
    auto& surface = processor->surface;
    EXPECT_EQ (surface.hits.size(), 2u);
    EXPECT_EQ (surface.hitsSeen, 2u) << "hits played before the window opened are never shown";

    run (*processor, 2048, 256, {noteOn (0, RenderKit::kickNote, 127)});
    // No tick runs after this note, so the hits are collected by hand; the newest is at the back.
    surface.collectHits();
    ASSERT_EQ (surface.hits.size(), 3u);
    EXPECT_EQ (surface.hits.back().pieceName, "kick");
    EXPECT_EQ (surface.hits.back().event.velocity, 127);
    EXPECT_FALSE (surface.hits.back().sampleName.empty());
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
TEST (EditorLoadingText, ExtrapolatesWhatIsLoadedToAnEstimateOfTheWhole)
{
    // 30 of 120 items took 50 MB, so the whole is estimated at 50 * 120 / 30 = 200 MB.
    EXPECT_EQ (DrumEditor::loadingText ("Grande", 30, 120, 50.0), "Loading Grande: 50 of ~200 MB");
    EXPECT_EQ (DrumEditor::loadingText ("Grande", 30, 120, 0.0), "Loading Grande...");
    // With nothing done there is no ratio to extrapolate from, so the text carries no numbers.
    EXPECT_EQ (DrumEditor::loadingText ("Grande", 0, 120, 5.0), "Loading Grande...");
    // Plain extrapolation would give 60 * 120 / 130, about 55 MB, which is less than what is
    // already loaded.
    EXPECT_EQ (DrumEditor::loadingText ("Grande", 130, 120, 60.0), "Loading Grande: 60 of ~60 MB")
        << "more done than the total does not shrink the estimate";
}

TEST_F (EditorTest, APageStillMissingAfterASecondIsReportedOnce)
{
    auto [processor, opened] = openOnSkin ({"main", "mixer"});
    ASSERT_NE (opened->skin(), nullptr);
    auto& editor = *opened;
    editor.skin()->setVar ("ui.page", "mixer");
    editor.timerCallback();
    EXPECT_TRUE (logged (*processor, "skin page asked: mixer (up: mixer)"));
    EXPECT_TRUE (logged (*processor, "skin page up: mixer"));

    editor.skin()->setVar ("ui.page", "ghost"); // no such page: the view stays on "mixer"
    editor.timerCallback();
    EXPECT_TRUE (logged (*processor, "skin page asked: ghost (up: mixer)"));
    // The delay is measured in real time, so further ticks alone would not reach it; the five
    // ticks afterwards show that the report is not repeated.
    std::this_thread::sleep_for (std::chrono::milliseconds (1100));
    for (int i = 0; i < 5; ++i)
        editor.timerCallback();
    EXPECT_EQ (countLogged (*processor, "skin page ghost not up after 1 s (up: mixer): showing skin 1, collapsed 0, "
                                        "kit live 1, switching kit 0"),
               1);
}
} // namespace
} // namespace halvek::drums::testing
