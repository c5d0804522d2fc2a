// Value hints on a small tree of hinted sliders, with the clock and the pointers in the test's hands:
// when read-outs appear and go for each kind, which control wins a pointer, the texts they show for
// a table of values, and snapshots at scale 1 and 2 with the popup whole and inside its host.
#include "editor/hints/ValueHints.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextFit.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Decibels as the fader shows them.
juce::String decibels (double v)
{
    // The sliders' lowest value, -60.0, and anything below it read as "-inf dB"; other values get
    // one decimal, so -12.5 becomes "-12.5 dB".
    return v <= -60.0 ? juce::String ("-inf dB") : juce::String (v, 1) + " dB";
}

// The tracker reads its time from t and its pointers from now, so a test sets the pointers with
// hover() and then moves time on with run(). Between those calls the read-outs stand still, which
// makes each expected time exact.
struct HintsFixture : ::testing::Test
{
    LookAndFeel look{1.0f};
    juce::Component root, content, overlay;
    juce::Slider fader{juce::Slider::LinearVertical, juce::Slider::NoTextBox};
    juce::Slider knob{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
    std::unique_ptr<ValueHints> hints;
    juce::uint32 t = 1000;
    std::vector<ValueHints::Pointer> now;
    std::vector<juce::String> status;

    HintsFixture()
    {
        root.setLookAndFeel (&look);
        root.setBounds (0, 0, 600, 400);
        root.setVisible (true);
        root.addAndMakeVisible (content);
        root.addAndMakeVisible (overlay);
        content.setBounds (root.getLocalBounds());
        overlay.setBounds (root.getLocalBounds());
        // The overlay lies above the content and covers it whole, so it has to let the mouse
        // through to the sliders.
        overlay.setInterceptsMouseClicks (false, false);
        for (auto* s : {&fader, &knob})
        {
            content.addAndMakeVisible (s);
            s->setRange (-60.0, 6.0, 0.1);
            s->textFromValueFunction = decibels;
            s->setValue (0.0, juce::dontSendNotification);
        }
        fader.setBounds (100, 100, 40, 160);
        knob.setBounds (300, 100, 60, 60);
        hints = std::make_unique<ValueHints> (root);
        hints->stopTimer(); // the test ticks
        hints->now = [this] { return t; };
        hints->pointers = [this] { return now; };
        hints->statusText = [this] (const juce::String& s) { status.push_back (s); };
    }
    ~HintsFixture() override
    {
        // The tracker goes first: its callbacks capture this and use t, now and status, which are
        // declared after hints and would otherwise be destroyed before it.
        hints.reset();
        root.setLookAndFeel (nullptr);
    }

    // Puts the hint on the control and rescans at once, so the tracker knows of it before the next
    // tick. A second call for the same control replaces its hint.
    void hint (juce::Component& c, int kind, std::vector<int> sides = {below})
    {
        ValueHint h;
        h.kind = kind;
        h.sides = std::move (sides);
        setValueHint (c, h);
        hints->rescan();
    }
    // Puts pointer 0 at the control's centre on the screen, as it is at the time of the call;
    // after moving a control, call it again. Null leaves pointer 0 in the list but over no
    // control, which is how a test makes the pointer leave.
    void hover (juce::Component* c, bool down = false)
    {
        now.clear();
        if (c != nullptr)
            now.push_back ({0, c->getScreenBounds().getCentre(), down, false, c});
        else
            now.push_back ({0, {}, false, false, nullptr});
    }
    // A turn of the wheel over the control, as the tracker's listener hears it.
    void wheelOver (juce::Component& c)
    {
        // The event carries no change of value: a test calls setValue itself after the wheel.
        const juce::MouseEvent wheel (juce::Desktop::getInstance().getMainMouseSource(), {20.0f, 20.0f}, {},
                                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                                      {20.0f, 20.0f}, juce::Time::getCurrentTime(), 0, false);
        hints->mouseWheelMove (wheel, {});
    }
    // Ticks every 30 ms for a while.
    void run (int ms)
    {
        // Whole ticks only: run (390) makes 13, and run (1000) makes 33, which is 990 ms. The
        // clock moves before each tick, so the first one comes at 1030.
        for (int i = 0; i < ms / 30; ++i)
        {
            t += 30;
            hints->tick();
        }
    }
    bool popupShown() const
    {
        // No popup for the pointer counts as not shown.
        auto* p = hints->popupFor (0);
        return p != nullptr && p->isVisible();
    }
    // Needs an existing popup, so tests assert popupShown() first.
    juce::String popupText() const { return hints->popupFor (0)->text; }
};

TEST_F (HintsFixture, APopupHintShowsAfterFourHundredMillisecondsOfHoverAndLeavesWithThePointer)
{
    hint (fader, popupHint);
    hover (&fader);
    run (390); // the hover began at the first tick: 360 ms ago
    EXPECT_FALSE (popupShown());
    // Two more ticks make the hover 420 ms old, past the 400 ms it needs.
    run (60);
    ASSERT_TRUE (popupShown());
    EXPECT_EQ (popupText(), "0.0 dB");
    run (1000);
    EXPECT_TRUE (popupShown()) << "stays while hovering";
    hover (nullptr);
    run (30);
    EXPECT_TRUE (popupShown()) << "the tick that sees the pointer leave";
    run (30);
    EXPECT_FALSE (popupShown()) << "gone on the tick after";
}

// The hover is only 30 ms old when the wheel turns, and 60 ms at the tick that follows, so the
// delay of 400 ms cannot be what shows the popup.
TEST_F (HintsFixture, AWheelChangeDuringTheHoverShowsAtOnce)
{
    hint (fader, popupHint);
    hover (&fader);
    run (60);
    wheelOver (fader);
    fader.setValue (-3.0);
    run (30);
    ASSERT_TRUE (popupShown());
    EXPECT_EQ (popupText(), "-3.0 dB");
}

TEST_F (HintsFixture, AWheelOnAControlThatCameSinceTheLastLookShowsItsChange)
{
    // A control that shows only what it is changed to, placed while nothing looked (a page
    // switched in): the wheel's change still shows.
    hints->rescan();
    // The hint is set without the fixture's hint(), which would rescan: the tracker last looked
    // when the fader had none. The wheel comes before setValue, so the tracker hears it while the
    // fader still reads 0.0.
    ValueHint h;
    h.timing = {-1, 600, false, 0};
    h.hasTiming = true;
    setValueHint (fader, h);
    wheelOver (fader);
    fader.setValue (-3.0);
    run (30);
    ASSERT_TRUE (popupShown());
    EXPECT_EQ (popupText(), "-3.0 dB");
    // 22 ticks, 660 ms, outlast the hold of 600 ms given in the timing.
    run (660);
    EXPECT_FALSE (popupShown()) << "gone after its hold";
}

TEST_F (HintsFixture, DraggingShowsFromTheFirstTickAndThePopupFollowsTheControl)
{
    hint (fader, popupHint);
    hover (&fader, true);
    run (30);
    ASSERT_TRUE (popupShown());
    const auto before = hints->popupFor (0)->getBounds();
    EXPECT_GE (before.getY(), fader.getBottom()) << "below the fader";
    fader.setTopLeftPosition (200, 60);
    // The pointer has to be placed again over the moved fader. The fader went from x 100 to 200,
    // so the popup must move by the same 100.
    hover (&fader, true);
    run (30);
    EXPECT_EQ (hints->popupFor (0)->getX() - before.getX(), 100);
    // The pointer stays over the fader, so it is the release that ends the popup.
    hover (&fader, false);
    run (30);
    EXPECT_FALSE (popupShown()) << "released, no change hold for popups";
}

TEST_F (HintsFixture, AStatusHintShowsOnHoverHoldsASecondAndShowsAutomation)
{
    hint (knob, statusHint);
    run (30); // the first value seen is no change
    EXPECT_TRUE (status.empty());
    knob.setValue (-6.0);
    run (30);
    ASSERT_EQ (status.size(), 1u) << "a change nobody caused";
    EXPECT_EQ (status.back(), "-6.0 dB");
    // The hold runs from the tick that saw the change: 990 ms later the text still stands, and two
    // more ticks make it 1050 ms, past the second, when an empty text clears it.
    run (990);
    EXPECT_EQ (status.back(), "-6.0 dB");
    run (60);
    EXPECT_EQ (status.back(), "") << "ended after the hold";

    // The count from before the hover proves that a new text was sent, not an old one read again.
    const auto seen = status.size();
    hover (&knob);
    run (30);
    ASSERT_GT (status.size(), seen);
    EXPECT_EQ (status.back(), "-6.0 dB") << "at once on hover";
}

TEST_F (HintsFixture, TheHoveredControlWinsThePointerOverOneStillHolding)
{
    hint (fader, callbackHint);
    hint (knob, popupHint);
    std::vector<juce::String> shownTexts;
    // This hint replaces the one set above. The two controls report in different ways, the fader
    // through callbacks and the knob through a popup, so the test can tell which one holds the
    // pointer.
    ValueHint h;
    h.kind = callbackHint;
    h.timing = {0, 2000, false, 0};
    h.hasTiming = true;
    h.onShow = [&] (const juce::String& s) { shownTexts.push_back (s); };
    h.onHide = [&] { shownTexts.push_back ("(hidden)"); };
    setValueHint (fader, h);
    hints->rescan();

    hover (&fader, true);
    run (60);
    ASSERT_FALSE (shownTexts.empty());
    hover (&knob);
    // The 15 ticks bring the knob's hover to 420 ms, enough for its popup, while the fader's hold
    // of 2000 ms is far from over.
    run (450);
    EXPECT_TRUE (popupShown()) << "the hovered knob wins the pointer";
    EXPECT_EQ (shownTexts.back(), "(hidden)") << "the fader still within its hold lost it";
    hints.reset(); // its end of read-outs reaches the callbacks while they live
}

TEST_F (HintsFixture, TurningHintsOffHidesEverythingAtOnce)
{
    hint (fader, popupHint);
    hover (&fader, true);
    run (30);
    ASSERT_TRUE (popupShown());
    hints->enabled = false;
    // The clock is not moved before this tick, so the popup cannot have gone by running out of
    // time.
    hints->tick();
    EXPECT_FALSE (popupShown());
}

TEST_F (HintsFixture, AHiddenWindowEndsItsReadOutsAndStopsTickingUntilItShowsAgain)
{
    hint (fader, popupHint);
    hover (&fader, true);
    run (30);
    ASSERT_TRUE (popupShown());
    hints->setWindowShowing (false);
    EXPECT_FALSE (popupShown()) << "no read-out stays over a minimised window";
    EXPECT_FALSE (hints->isTimerRunning());
    hints->setWindowShowing (true);
    EXPECT_TRUE (hints->isTimerRunning());
    // Showing the window started the real timer again; stopped, it leaves the ticks to run().
    hints->stopTimer();
    run (30);
    EXPECT_TRUE (popupShown()) << "the press still held shows again";
}

TEST_F (HintsFixture, ARemovedControlLosesItsReadOutAtTheNextRescan)
{
    hint (fader, popupHint);
    hint (knob, popupHint);
    hover (&fader, true);
    run (30);
    ASSERT_TRUE (popupShown());
    // The fader is a member and stays alive; it only leaves the tree. No tick follows, so the
    // rescan itself must end the read-out.
    content.removeChildComponent (&fader);
    hints->rescan();
    EXPECT_FALSE (popupShown());
}

TEST_F (HintsFixture, ThePopupShowsTheControlsTextForEachValue)
{
    hint (fader, popupHint);
    const std::pair<double, const char*> table[] = {
        {0.0, "0.0 dB"}, {-6.0, "-6.0 dB"}, {6.0, "6.0 dB"}, {-60.0, "-inf dB"}, {-12.5, "-12.5 dB"},
    };
    // The press is held for the whole table, so the popup stays up and one tick per value must
    // bring its text up to date.
    hover (&fader, true);
    for (const auto& [value, text] : table)
    {
        fader.setValue (value);
        run (30);
        ASSERT_TRUE (popupShown());
        EXPECT_EQ (popupText(), text);
    }
}

TEST_F (HintsFixture, SnapshotsAtScaleOneAndTwoShowThePopupWholeInsideItsHost)
{
    hint (fader, popupHint, {right, below});
    // The overlay takes no transform while the content is scaled, so the popup has to take its
    // scale from the control and not from its parent.
    hints->setPopupParent (&overlay);
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SCREENSHOTS", {});
    for (const float scale : {1.0f, 2.0f})
    {
        // The content keeps its 600 by 400 bounds and grows by its transform; root and overlay
        // grow by their size, to 1200 by 800 at scale 2, so they still cover the same area.
        content.setTransform (juce::AffineTransform::scale (scale));
        root.setSize (600 * (int)scale, 400 * (int)scale);
        overlay.setBounds (root.getLocalBounds());
        fader.setValue (-12.5);
        hover (&fader, true);
        run (30);
        ASSERT_TRUE (popupShown());
        auto& popup = *hints->popupFor (0);
        const auto what = "scale " + juce::String (scale);
        EXPECT_FLOAT_EQ (popup.scale, scale) << what;
        EXPECT_TRUE (overlay.getLocalBounds().contains (popup.getBounds())) << what;
        // Converted through the content's transform: the fader's right edge at 140 lies at 280 in
        // the overlay at scale 2.
        const auto faderOnScreen = overlay.getLocalArea (&fader, fader.getLocalBounds());
        EXPECT_GE (popup.getX(), faderOnScreen.getRight()) << what << ": on the right of the fader";
        // The tooltip text fits its box: measured for the widest sample text at this scale.
        const auto textFont = look.font (look.tooltipFontSize);
        // The font is measured unscaled, so its width is multiplied here; the half pixel allows
        // for the popup's whole-number width.
        EXPECT_LE (textWidth ("-12.5 dB", textFont) * scale + 16.0f, (float)popup.getWidth() + 0.5f) << what;
        const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
        const auto centre = popup.getBounds().getCentre();
        EXPECT_GT (image.getPixelAt (popup.getX() + 3, centre.y).getAlpha(), 200) << what << ": drawn";
        if (folder.isNotEmpty())
        {
            juce::FileOutputStream out (
                juce::File (folder).getChildFile ("hint-" + juce::String ((int)scale) + ".png"));
            // JUCE opens an existing file at its end, so without these two calls a second run
            // would append to the old picture.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        hover (nullptr);
        run (30);
    }
}
} // namespace
} // namespace halvek

namespace halvek
{
namespace
{
TEST_F (HintsFixture, ATrackerInsideAnotherTrackersTreeLeavesItsReadOutsToTheOuterOne)
{
    // The content gets a tracker of its own: the outer one (over the root) shows the pressed fader.
    ValueHints inner (content);
    inner.stopTimer();
    inner.now = [this] { return t; };
    inner.pointers = [this] { return now; };
    inner.rescan();
    hint (fader, popupHint);
    inner.rescan();
    hover (&fader, true);
    for (int i = 0; i < 3; ++i)
    {
        // One step of time serves both trackers. The inner one ticks first, so it must hold back
        // before the outer one has shown anything.
        t += 30;
        inner.tick();
        hints->tick();
    }
    EXPECT_TRUE (popupShown()) << "the outer tracker";
    EXPECT_TRUE (inner.popupFor (0) == nullptr || !inner.popupFor (0)->isVisible()) << "not twice";

    // Alone, the inner tracker shows it.
    hints.reset();
    // One tick is enough because the press is still held. run() cannot be used here: it ticks
    // hints, which is now null.
    t += 30;
    inner.tick();
    ASSERT_NE (inner.popupFor (0), nullptr);
    EXPECT_TRUE (inner.popupFor (0)->isVisible());
}
} // namespace
} // namespace halvek
