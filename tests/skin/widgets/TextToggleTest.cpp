// The text toggle and the veil: box colours for rest, hover and press, the text of each state,
// and a click that reports without changing the shown state.
#include "skin/widgets/TextToggle.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// Draws toggles and a veil into images to check their pixels, and clicks a toggle in a window to
// check who owns its state. differingPixels counts the unequal pixels of two snapshots and reads
// both at the coordinates of the first, so the two must have the same size. Comparing a toggle
// with itself in both states shows whether its text changed without naming any glyph.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    return differing;
}

TEST (TextToggle, TheBoxShowsRestHoverAndPressAndTheTextOfItsState)
{
    TextToggle toggle ("Mute", "MUTED", juce::Font (12.0f), juce::Colours::white);
    toggle.setBounds (0, 0, 60, 20);
    struct Case
    {
        bool over, down;
        juce::uint32 fill;
    };
    // A press has both flags set, as the pointer is over the button while it is down.
    for (const auto& c : { Case { false, false, 0xff2c2c2c }, Case { true, false, 0xff3c3c3c }, Case { true, true, 0xff505050 } })
    {
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        toggle.paintButton (g, c.over, c.down);
        // A pixel near the corner is inside the box but clear of the centred text, so it shows the
        // bare fill.
        EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (c.fill));
    }
    const auto off = drawn (toggle);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = drawn (toggle);
    EXPECT_GT (differingPixels (on, off), 10) << "another text while on";

    TextToggle plain ("Solo", {}, juce::Font (12.0f), juce::Colours::white);
    plain.setBounds (0, 0, 60, 20);
    const auto plainOff = drawn (plain);
    plain.setToggleState (true, juce::dontSendNotification);
    const auto plainOn = drawn (plain);
    EXPECT_EQ (differingPixels (plainOff, plainOn), 0) << "no textOn: the same text in both states";
    EXPECT_EQ (plain.getName(), "Solo");
}

TEST (TextToggle, AClickReportsAndLeavesTheStateToItsOwner)
{
    WidgetWindow window (100, 40);
    TextToggle toggle ("Mute", {}, juce::Font (12.0f), juce::Colours::white);
    toggle.setBounds (10, 10, 60, 20);
    window.addAndMakeVisible (toggle);
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    window.mouse.click (window.centreOf (toggle));
    EXPECT_EQ (clicks, 1);
    // The click calls onClick only. An owner that wants the other state shown has to set it with
    // setToggleState.
    EXPECT_FALSE (toggle.getToggleState());
}

TEST (Veil, FillsItselfWithItsColour)
{
    // Half transparent on purpose: the snapshot starts out clear, so the veil's own alpha can be
    // read back from it.
    Veil veil (juce::Colour (0x80102030));
    veil.setBounds (0, 0, 5, 5);
    EXPECT_LE (strayFrom (drawn (veil), juce::Colour (0x80102030)), 1); // premultiplied rounding
}
} // namespace
} // namespace halvek::drums::skin
