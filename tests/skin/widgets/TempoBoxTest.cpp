// The tempo box: outside updates with their blink (on a clock in the test's hands), updates held
// off during a drag, typing after a double click through the window (Return, Escape, focus lost,
// bad input refused), the disabled box, and the dimmed colours without a groove.
#include "skin/widgets/TempoBox.h"
#include "tests/skin/widgets/WidgetFixtures.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// Drives a TempoBox inside a real window, with pointer and key events sent through the window's
// peer. The fixture replaces the box's time source with its own clock member and ends its
// constructor with a first update to 120, so each test starts from an enabled box at that tempo.
// User edits arrive in sent through onValueChange, which lets the tests tell them from values set
// by update. Some effects of the editor come by posted message, so the tests run the message loop
// with settle before they look.
const juce::Colour text (0xffd2dce1), blink (0xffe5483b);

class TempoInWindow : public ::testing::Test
{
protected:
    TempoInWindow()
    {
        // Set before the first update, so the blink is timed by the test's clock and never by real
        // time.
        box.now = [this] { return clock; };
        box.setBounds (10, 10, 100, 30);
        // Lets a click on this component take the keyboard focus away from the open editor.
        other.setWantsKeyboardFocus (true);
        other.setBounds (10, 60, 40, 20);
        window.addAndMakeVisible (box);
        window.addAndMakeVisible (other);
        // Installed before the first update, so a notification sent by that update would show up
        // in sent.
        box.onValueChange = [this] { sent.push_back (box.getValue()); };
        box.update (true, true, false, 120.0);
    }

    // Each character travels as key code and as text character, and the peer hands it to whatever
    // has the focus, so the editor must be open first.
    void typeKeys (const juce::String& keys)
    {
        for (auto c : keys)
            window.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
    }
    // Sends a key without a text character, as Return, Escape and backspace need.
    void key (int code) { window.getPeer()->handleKeyPress (juce::KeyPress (code)); }
    // Two clicks at the same point make the double click. Focus is checked too, because typed keys
    // would otherwise go elsewhere.
    void openEditor()
    {
        const auto at = window.centreOf (box);
        window.mouse.click (at);
        window.mouse.click (at);
        ASSERT_NE (box.editor, nullptr);
        ASSERT_TRUE (box.editor->hasKeyboardFocus (false));
    }
    void settle() { halvek::test::runMessageLoopFor (std::chrono::milliseconds (30)); }

    double clock = 10000.0;
    // Declared before the components it hosts, so it is destroyed after them and they can still
    // detach from it.
    WidgetWindow window { 160, 100 };
    TempoBox box { juce::Font (18.0f), text, blink };
    juce::Component other;
    std::vector<double> sent;
};

TEST_F (TempoInWindow, TheFirstUpdateSetsQuietlyAndLaterChangesBlinkTwiceWithinFourHundredEightyMs)
{
    EXPECT_EQ (box.getValue(), 120.0);
    EXPECT_EQ (box.currentColour(), text) << "no blink for the first value";
    EXPECT_TRUE (sent.empty());
    box.update (true, true, false, 121.0);
    EXPECT_EQ (box.getValue(), 121.0);
    struct Moment
    {
        double after;
        bool blinking;
    };
    // The moments sit at the edges of the flashes: lit at 0 and 119, dark at 120, lit again at 240
    // and 359, dark from 360. That is two flashes of 120 ms with a gap of 120 ms between them.
    for (const auto& m : { Moment { 0, true }, Moment { 119, true }, Moment { 120, false }, Moment { 240, true },
                           Moment { 359, true }, Moment { 360, false }, Moment { 480, false } })
    {
        clock = box.blinkStart + m.after;
        EXPECT_EQ (box.currentColour(), m.blinking ? blink : text) << m.after;
    }
    const double first = box.blinkStart;
    // 200 ms lies inside the 480 ms of the running blink, so the new value is taken while the
    // start time stays.
    clock = first + 200;
    box.update (true, true, false, 125.0);
    EXPECT_EQ (box.blinkStart, first) << "a change within the blink does not restart it";
    EXPECT_EQ (box.getValue(), 125.0);
    // The blink is over at exactly 480, so from here a real change may start another. 125.004 is
    // only 0.004 away from 125 and does not; 126 does, and the new start is the current clock.
    clock = first + 480;
    box.update (true, true, false, 125.004);
    EXPECT_EQ (box.blinkStart, first) << "below 0.005 is no change";
    box.update (true, true, false, 126.0);
    EXPECT_EQ (box.blinkStart, first + 480);
    EXPECT_TRUE (sent.empty()) << "outside values are not sent back";
}

TEST_F (TempoInWindow, AnUpdateDuringADragWaitsUntilTheRelease)
{
    const auto at = window.centreOf (box);
    window.mouse.press (at);
    window.mouse.drag (at.translated (0, -81)); // 81 of 810 pixels: a tenth of 270 BPM
    // 81 / 810 x 270 = 27, added to the 120 the drag began with.
    EXPECT_EQ (box.getValue(), 147.0);
    box.update (true, true, false, 100.0);
    EXPECT_EQ (box.getValue(), 147.0);
    window.mouse.release (at.translated (0, -81));
    // The outside value is sent once more after the release, and this is the call that must take
    // effect. It is not reported, so the last entry in sent stays the drag's 147.
    box.update (true, true, false, 100.0);
    EXPECT_EQ (box.getValue(), 100.0);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), 147.0);
}

TEST_F (TempoInWindow, TypedTempiAreRoundedClampedOrRefused)
{
    struct Case
    {
        const char* typed;
        double value; // the box's value afterwards, from 120
    };
    // 120.6 rounds to 121, while 500 and 12 are pulled to the limits 300 and 30. Zero is refused
    // like a lone point or an empty text, so it leaves 120 instead of becoming 30.
    const Case cases[] = { { "120.6", 121 }, { "500", 300 }, { "12", 30 }, { ".", 120 }, { "0", 120 }, { "", 120 } };
    for (const auto& c : cases)
    {
        // Puts the start value back without a notification, so a refused entry can be told from
        // one that changed the box.
        box.setValue (120.0, juce::dontSendNotification);
        openEditor();
        // Clears the old text. In the empty case nothing is typed afterwards, so Return commits an
        // empty editor.
        key (juce::KeyPress::backspaceKey);
        typeKeys (c.typed);
        key (juce::KeyPress::returnKey);
        EXPECT_EQ (box.getValue(), c.value) << c.typed;
        // The editor outlives the Return key until a later message, and the next round needs a box
        // with no editor open.
        settle();
        EXPECT_EQ (box.editor, nullptr) << "deleted on a later message";
    }
    openEditor();
    // Of these ten characters x, - and / are dropped and seven nines remain, of which five fit.
    // The old 120 must be replaced by the typing, or its digits would take up some of the five
    // places.
    typeKeys ("9x-9/99999");
    EXPECT_EQ (box.editor->getText(), "99999") << "digits and points only, five at most";
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (box.getValue(), 120.0) << "Escape keeps the old value";
}

TEST_F (TempoInWindow, ClickingElsewhereWhileTypingCommits)
{
    openEditor();
    typeKeys ("95");
    window.mouse.click (window.centreOf (other));
    settle(); // the editor reports a lost focus by a posted message
    EXPECT_EQ (box.getValue(), 95.0);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), 95.0);
    // The first wait brought the commit; this one lets the message that deletes the editor arrive.
    settle();
    EXPECT_EQ (box.editor, nullptr);
}

TEST_F (TempoInWindow, ADisabledBoxNeitherDragsNorOpensTheEditor)
{
    box.update (false, true, false, 120.0);
    const auto at = window.centreOf (box);
    window.mouse.click (at);
    window.mouse.click (at);
    EXPECT_EQ (box.editor, nullptr);
    window.mouse.press (at);
    // On an enabled box 100 pixels up would add about 33 BPM, so an unchanged 120 shows that the
    // drag was ignored.
    window.mouse.drag (at.translated (0, -100));
    window.mouse.release (at.translated (0, -100));
    EXPECT_EQ (box.getValue(), 120.0);
}

TEST_F (TempoInWindow, WithoutAGrooveTheTextIsDimmedAndTheOwnTempoSetsTheTooltip)
{
    box.update (true, false, true, 120.0);
    EXPECT_EQ (box.currentColour(), text.withMultipliedAlpha (0.6f));
    EXPECT_EQ (box.getTooltip(), "Orig BPM: the groove's own tempo");
    const auto image = drawn (box);
    // The number ends well left of x = 60; "BPM" ends 5 pixels before the right edge (95).
    float numberAlpha = 0.0f, bpmAlpha = 0.0f;
    // The snapshot has a transparent background, so a pixel's alpha is that of the text. Glyph
    // edges are fainter through antialiasing, hence the maximum of each side; columns 50 to 81 are
    // left out to keep number and unit apart.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float a = image.getPixelAt (x, y).getFloatAlpha();
            if (x < 50)
                numberAlpha = std::max (numberAlpha, a);
            else if (x >= 82)
                bpmAlpha = std::max (bpmAlpha, a);
        }
    EXPECT_NEAR (numberAlpha, 0.6f, 0.02f);
    // The unit has three quarters of the number's alpha, and the dimming multiplies it: 0.6 x 0.75
    // = 0.45.
    EXPECT_NEAR (bpmAlpha, 0.6f * 0.75f, 0.02f);
    box.update (true, true, false, 120.0);
    EXPECT_EQ (box.getTooltip(), "");
}
} // namespace
} // namespace halvek::drums::skin
