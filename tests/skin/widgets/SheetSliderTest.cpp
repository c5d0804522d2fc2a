// The filmstrip slider: the frame shown for a table of values and tapers, grey while disabled,
// drags, fine drags, wheel notches and the reset double-click through a window's pointer, and
// popup-menu clicks handed to the parent.
#include "skin/widgets/SheetSlider.h"
#include "tests/skin/widgets/WidgetFixtures.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// One row of the frame table: the range and value, then the four taper arguments in the order
// setTaper takes them. In the rows, power 0 means no decibel taper and skew 0 means no bend.
struct FrameCase
{
    double lo, hi, value;
    double power, unity, floor, skew;
    bool inverted;
    int frame; // of 11
};

TEST (SheetSlider, ShowsTheFrameOfItsValueUnderEachTaper)
{
    // Expected frames from the taper formulas worked by hand: 10 x proportion, rounded.
    const FrameCase cases[] = {
        { 0, 1, 0.0, 0, 1, 0, 0, false, 0 },
        { 0, 1, 0.34, 0, 1, 0, 0, false, 3 },
        { 0, 1, 0.35, 0, 1, 0, 0, false, 4 },   // 3.5 rounds away from zero
        { 0, 1, 1.0, 0, 1, 0, 0, false, 10 },
        { 0, 1, 0.2, 0, 1, 0, 0, true, 8 },     // mirrored
        { 0, 1, 0.5, 0, 1, 0, 2, false, 3 },    // skew 2: 0.25 -> 2.5 -> 3
        { 0, 1, 0.81, 0, 1, 0, 0.5, false, 9 }, // skew 0.5: sqrt 0.81 = 0.9
        { -60, 6, -60, 1, 1, 0, 0, false, 0 },  // decibels at the minimum with floor 0
        { -60, 6, -6, 1, 1, 0, 0, false, 5 },   // 10^(-6/20) = 0.501
        { -60, 6, 0, 1, 1, 0.5, 0, false, 10 }, // unity gain is the top even with a floor
        { -60, 6, -6, 1, 1, 0.5, 0, false, 0 }, // (0.501 - 0.5) / 0.5 = 0.002
        { -60, 6, -12, 2, 1, 0, 0, false, 5 },  // power 2: 10^(-12/40) = 0.501
        { -60, 6, 6, 1, 0.5, 0, 0, false, 10 }, // 10^(6/20) x 0.5 = 0.998
    };
    for (const auto& c : cases)
    {
        SheetSlider slider (solidSheet (11, 8, 6), 11, juce::Slider::RotaryVerticalDrag);
        slider.setBounds (0, 0, 8, 6);
        // The range has to be set before the value, because a slider limits its value to the
        // current range and -60 would not survive the default one.
        slider.setRange (c.lo, c.hi);
        slider.setTaper (c.power, c.unity, c.floor, c.skew);
        slider.inverted = c.inverted;
        slider.setValue (c.value, juce::dontSendNotification);
        // The frame depends on the value alone, so drawing at double scale must show the same one.
        for (const float scale : { 1.0f, 2.0f })
            EXPECT_EQ (shownFrame (drawn (slider, scale), 11), c.frame) << c.value << " power " << c.power << " floor "
                                                                         << c.floor << " skew " << c.skew << " at " << scale;
    }
}

// Checks the way back from a knob position to a value, which dragging relies on: first the decibel
// taper, then the floor's limit, then the skew.
TEST (SheetSlider, TheDecibelTaperInvertsToTheValueItCameFrom)
{
    SheetSlider slider (solidSheet (2, 4, 4), 2, juce::Slider::RotaryVerticalDrag);
    slider.setRange (-60.0, 6.0);
    slider.setTaper (1.0, 1.0, 0.0, 0.0);
    // Half way is a gain of 0.5, about -6.02 dB, and not the middle of the range, which would be
    // -27.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 20.0 * std::log10 (0.5), 1e-9);
    EXPECT_EQ (slider.proportionOfLengthToValue (0.0), -60.0); // d <= 0 shows the minimum
    slider.setTaper (1.0, 1.0, 5.0, 0.0);
    // A floor of 5 is cut to 0.99. The taper divides by 1 - floor, so the floor has to stay below
    // 1.
    EXPECT_EQ (slider.floor, 0.99);
    slider.setRange (0.0, 1.0);
    slider.setTaper (0.0, 1.0, 0.0, 2.0);
    // With power back at 0 the skew applies. Skew 2 squares the proportion on the way in, so the
    // way back is a square root: 0.25 gives 0.5.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.25), 0.5, 1e-12);
}

TEST (SheetSlider, ADisabledSliderDrawsItsFrameInGreyAtFiftyFivePercent)
{
    SheetSlider slider (solidSheet (1, 6, 6), 1, juce::Slider::RotaryVerticalDrag);
    slider.setBounds (0, 0, 6, 6);
    slider.setEnabled (false);
    const auto c = frameColour (0);
    // The grey is the weighted sum of the three channels, darkened to 55 percent; white would give
    // 255 x 0.55 = 140.25, so 140. The check below allows one level for rounding.
    const auto level = (juce::uint8) std::lround ((0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue()) * 0.55);
    EXPECT_LE (strayFrom (drawn (slider), juce::Colour (level, level, level)), 1);
}

// A knob from 0 to 1 that needs 200 pixels for its full travel, centred at (40, 40) in the window.
// Tests that need decibels replace the range and taper themselves.
class SliderInWindow : public ::testing::Test
{
protected:
    SliderInWindow()
    {
        slider.setRange (0.0, 1.0);
        slider.setMouseDragSensitivity (200);
        slider.setBounds (20, 20, 40, 40);
        window.addAndMakeVisible (slider);
    }

    WidgetWindow window { 120, 300 };
    SheetSlider slider { solidSheet (11, 40, 40), 11, juce::Slider::RotaryVerticalDrag };
};

TEST_F (SliderInWindow, DraggingUpTurnsTheKnobByDistanceOverSensitivityAndShiftTurnsItAQuarterAsFar)
{
    auto& mouse = window.mouse;
    const auto start = window.centreOf (slider);
    mouse.press (start);
    // 50 of 200 pixels is a quarter of the travel, and upward raises the value: 0 becomes 0.25.
    mouse.drag (start.translated (0, -50));
    mouse.release (start.translated (0, -50));
    EXPECT_NEAR (slider.getValue(), 0.25, 1e-6);
    EXPECT_EQ (shownFrame (drawn (slider), 11), 3); // 2.5 rounds up

    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.press (start);
    // The fine drag continues from 0.25: 80 / 200 is 0.4, a quarter of that is 0.1, so the value
    // ends at 0.35.
    mouse.drag (start.translated (0, -80));
    mouse.release (start.translated (0, -80));
    EXPECT_NEAR (slider.getValue(), 0.35, 1e-6);
}

TEST_F (SliderInWindow, ADecibelKnobDraggedHalfWayShowsMinusSixDecibels)
{
    slider.setRange (-60.0, 6.0);
    slider.setTaper (1.0, 1.0, 0.0, 0.0);
    // Starting at the minimum puts the knob at proportion 0, so the drag distance alone decides
    // where it ends.
    slider.setValue (-60.0);
    const auto start = window.centreOf (slider);
    window.mouse.press (start);
    // 100 of 200 pixels moves the proportion to 0.5. The drag works on the tapered proportion, so
    // the value is 20 log10(0.5) and the frame is 10 x 0.5 = 5.
    window.mouse.drag (start.translated (0, -100));
    window.mouse.release (start.translated (0, -100));
    EXPECT_NEAR (slider.getValue(), 20.0 * std::log10 (0.5), 1e-6);
    EXPECT_EQ (shownFrame (drawn (slider), 11), 5);
}

TEST_F (SliderInWindow, WheelNotchesStepHalfADecibelAndATenthWithShift)
{
    slider.setRange (-60.0, 6.0);
    slider.setTaper (1.0, 1.0, 0.0, 0.0);
    slider.setValue (-10.0);
    const auto at = window.centreOf (slider);
    window.mouse.move (at);
    // This delta counts as one notch and adds 0.5 dB, whatever the knob's position on the taper.
    window.mouse.wheel (at, 0.0390625f);
    EXPECT_NEAR (slider.getValue(), -9.5, 1e-6);
    // Two notches arriving in one event count as two steps: -9.5 - 2 x 0.5 = -10.5.
    window.mouse.wheel (at, -2.0f * 0.0390625f);
    EXPECT_NEAR (slider.getValue(), -10.5, 1e-6);
    window.mouse.hold (juce::ModifierKeys::shiftModifier);
    window.mouse.wheel (at, 0.0390625f);
    EXPECT_NEAR (slider.getValue(), -10.4, 1e-6);
}

TEST_F (SliderInWindow, DoubleClickAndAltClickResetAndTheAltReleaseIsSwallowed)
{
    slider.setDoubleClickReturnValue (true, 0.6);
    slider.setValue (0.1);
    const auto at = window.centreOf (slider);
    // Two clicks at the same spot make the double click that brings back the return value of 0.6.
    window.mouse.click (at);
    window.mouse.click (at);
    EXPECT_NEAR (slider.getValue(), 0.6, 1e-9);

    slider.setValue (0.1);
    window.mouse.hold (juce::ModifierKeys::altModifier);
    window.mouse.press (at.translated (0, 15)); // away from the last clicks: not a double click
    EXPECT_NEAR (slider.getValue(), 0.6, 1e-9);
    // The reset happens on the press, and this flag marks the press as used up until its release.
    EXPECT_TRUE (slider.resetPress);
    // The pointer goes up 75 pixels from the press, which in a normal drag would add 75 / 200 =
    // 0.375. The value must stay at 0.6.
    window.mouse.drag (at.translated (0, -60));
    window.mouse.release (at.translated (0, -60));
    EXPECT_FALSE (slider.resetPress);
    EXPECT_NEAR (slider.getValue(), 0.6, 1e-9);
}

// A right-button press and a press with ctrl held must behave alike: the window gets the press and
// the knob keeps its value through the drag that follows.
TEST_F (SliderInWindow, APopupMenuClickGoesToTheParentAndNeitherDragsNorResets)
{
    slider.setValue (0.5);
    const auto at = window.centreOf (slider);
    struct Press
    {
        bool right;
        juce::ModifierKeys keys;
    };
    for (const auto& p : { Press { true, {} }, Press { false, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) } })
    {
        // Both rounds share one window, so the record is emptied to let each round count only its
        // own press.
        window.parentPresses.clear();
        window.mouse.hold (p.keys);
        window.mouse.press (at, p.right);
        ASSERT_EQ (window.parentPresses.size(), 1u);
        EXPECT_EQ (window.parentPresses[0], at); // in the parent's coordinates
        // In a normal drag these 60 pixels would add 0.3. The value is compared exactly below, so
        // even a tiny movement would fail.
        window.mouse.drag (at.translated (0, -60));
        window.mouse.release (at.translated (0, -60));
        EXPECT_EQ (slider.getValue(), 0.5);
        EXPECT_FALSE (slider.popupPressed);
        window.mouse.hold ({});
    }
}
} // namespace
} // namespace halvek::drums::skin
