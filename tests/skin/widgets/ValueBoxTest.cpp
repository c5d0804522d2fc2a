// The value box: its text for a table of values, drags in steps of its last decimal through the
// window's pointer, and the hi-hat controller box's reset by double click and alt-click.
#include "skin/widgets/ValueBox.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// Checks the text of a value through decimalText alone, then moves boxes in a window with the
// pointer and collects what onValueChange reports. The table holds exact ties such as 0.25 and
// 2.5, which binary floating point stores without error, and small negatives that round to zero
// and must lose their sign.
TEST (ValueBox, TextRoundsHalvesAwayFromZeroAndNeverShowsMinusZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        { 0.25, 1, "0.3" }, { -0.25, 1, "-0.3" }, { 2.5, 0, "3" },  { -2.5, 0, "-3" },
        { -0.04, 1, "0.0" }, { -0.4, 0, "0" },    { 7.0, 1, "7.0" }, { 12.345, 2, "12.35" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decimalText (c.value, c.decimals), c.text) << c.value;
}

TEST (ValueBox, DraggingMovesInStepsOfTheLastDecimal)
{
    WidgetWindow window (100, 300);
    ValueBox box (juce::Font (11.0f), juce::Colours::white, 1);
    // No interval is given, so the steps of 0.1 have to come from the one decimal passed to the
    // constructor.
    box.setRange (-10.0, 10.0);
    box.setValue (0.0);
    box.setBounds (20, 130, 40, 20);
    window.addAndMakeVisible (box);
    std::vector<double> seen;
    box.onValueChange = [&] { seen.push_back (box.getValue()); };
    const auto start = window.centreOf (box);
    window.mouse.press (start);
    // Nine moves of 7 pixels give several values on the way, and each one is checked, not just the
    // last.
    for (int dy = 7; dy <= 63; dy += 7)
        window.mouse.drag (start.translated (0, (float) -dy));
    window.mouse.release (start.translated (0, -63));
    ASSERT_FALSE (seen.empty());
    // A value on the 0.1 grid is whole after multiplying by ten: 0.3 passes, while 0.25 would give
    // 2.5 and fail.
    for (const double v : seen)
        EXPECT_NEAR (v * 10.0, std::round (v * 10.0), 1e-9) << v;
    EXPECT_GT (box.getValue(), 0.0) << "up raises";
}

TEST (ValueBox, TheHihatControllerBoxReturnsToFourOnDoubleClickAndAltClick)
{
    WidgetWindow window (100, 60);
    ValueBox box (juce::Font (13.0f), juce::Colours::white, 0);
    box.setRange (0.0, 127.0, 1.0);
    box.setDoubleClickReturnValue (true, 4.0);
    box.setValue (64.0);
    box.setBounds (20, 20, 40, 20);
    window.addAndMakeVisible (box);
    std::vector<double> sent;
    box.onValueChange = [&] { sent.push_back (box.getValue()); };
    const auto at = window.centreOf (box);
    window.mouse.click (at);
    window.mouse.click (at);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), 4.0);
    // Moves the value away from 4 again, so the alt-click has something to reset.
    box.setValue (64.0);
    window.mouse.hold (juce::ModifierKeys::altModifier);
    // Still inside the 40 wide box, but away from the earlier clicks so as not to continue the
    // double click.
    window.mouse.click (at.translated (12, 0));
    EXPECT_EQ (box.getValue(), 4.0);
}
} // namespace
} // namespace halvek::drums::skin
