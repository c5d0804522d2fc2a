// The filmstrip button: frames for toggle, hover and press with six, four and one frames, through
// a window's pointer; the marker, the label and the tint; popup-menu clicks handed to the parent.
#include "skin/widgets/SheetButton.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// With six frames the toggle state adds 1 to a base of 0 at rest, 2 for hover and 4 for a press,
// so a pressed button that is on shows 5. With four frames only the toggle state counts here, and
// a single frame is shown in each state.
TEST (SheetButton, FramesFollowToggleHoverAndPressByFrameCount)
{
    struct Case
    {
        int frames;
        bool on, over, down;
        int frame;
    };
    const Case cases[] = {
        { 6, false, false, false, 0 }, { 6, true, false, false, 1 }, { 6, false, true, false, 2 },
        { 6, true, true, false, 3 },   { 6, false, true, true, 4 },  { 6, true, true, true, 5 },
        { 4, true, true, true, 1 },    { 4, false, true, true, 0 },  { 1, true, true, true, 0 },
    };
    for (const auto& c : cases)
    {
        SheetButton button (solidSheet (c.frames, 10, 6), c.frames);
        button.setBounds (0, 0, 10, 6);
        button.setToggleState (c.on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 10, 6, true);
        juce::Graphics g (image);
        // Painting directly with the two flags sets hover and press without a pointer, so each row
        // tests the frame choice alone.
        button.paintButton (g, c.over, c.down);
        EXPECT_EQ (shownFrame (image, c.frames), c.frame) << c.frames << c.on << c.over << c.down;
    }
}

// A six-frame toggle button at (20, 20) in a small window. Members are destroyed in reverse order,
// so the button goes before the window that holds it.
class ButtonInWindow : public ::testing::Test
{
protected:
    ButtonInWindow()
    {
        button.setBounds (20, 20, 30, 12);
        button.setClickingTogglesState (true);
        // Each click stores its modifiers, so the size of the list counts the clicks and its
        // entries show which keys were held.
        button.onClick = [this] { clicks.push_back (button.lastModifiers); };
        window.addAndMakeVisible (button);
    }

    WidgetWindow window { 100, 60 };
    SheetButton button { solidSheet (6, 30, 12), 6 };
    std::vector<juce::ModifierKeys> clicks;
};

TEST_F (ButtonInWindow, ThePointerShowsHoverAndPressFramesAndClicksWithItsModifiers)
{
    auto& mouse = window.mouse;
    const auto at = window.centreOf (button);
    // Starting outside the button makes the next move an entry, which is what turns hover on.
    mouse.move ({ 2, 2 });
    mouse.move (at);
    EXPECT_EQ (shownFrame (drawn (button), 6), 2);
    mouse.press (at);
    EXPECT_EQ (shownFrame (drawn (button), 6), 4);
    mouse.release (at);
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_TRUE (button.getToggleState());
    // Hover after a release is judged from the system pointer, which these events do not move:
    // the pointer leaves and comes back.
    mouse.move ({ 2, 2 });
    mouse.move (at);
    EXPECT_EQ (shownFrame (drawn (button), 6), 3);
    // The held modifier applies to both the press and the release that follow, until hold is
    // called again with none.
    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.press (at.translated (5, 0));
    EXPECT_EQ (shownFrame (drawn (button), 6), 5);
    mouse.release (at.translated (5, 0));
    ASSERT_EQ (clicks.size(), 2u);
    EXPECT_TRUE (clicks[1].isShiftDown());
    mouse.hold ({});
    mouse.move ({ 2, 2 });
    // The second click switched the toggle off again and the pointer is outside, so the button is
    // back at frame 0.
    EXPECT_EQ (shownFrame (drawn (button), 6), 0);
}

// Two kinds of popup click are tried: the right button, and a click with ctrl held. Each must
// reach the window once, on its press, and neither may click or toggle the button.
TEST_F (ButtonInWindow, APopupMenuClickGoesToTheParentAndItsReleaseIsSwallowed)
{
    auto& mouse = window.mouse;
    const auto at = window.centreOf (button);
    mouse.press (at, true);
    ASSERT_EQ (window.parentPresses.size(), 1u);
    EXPECT_EQ (window.parentPresses[0], at);
    mouse.release (at);
    mouse.hold (juce::ModifierKeys::ctrlModifier);
    mouse.click (at.translated (3, 0));
    mouse.hold ({});
    EXPECT_EQ (window.parentPresses.size(), 2u);
    EXPECT_TRUE (clicks.empty());
    EXPECT_FALSE (button.getToggleState());
    // The flag must be down after the release, or it would still mark the button as being in a
    // popup press.
    EXPECT_FALSE (button.popupPressed);
}

TEST (SheetButton, TheMarkerDotSitsLeftOfTheRightEdgeAndNarrowsTheLabel)
{
    SheetButton button (solidSheet (1, 100, 20), 1);
    button.setBounds (0, 0, 100, 20);
    button.setMarked (true);
    // P = max(0.3 x 20, 4) = 6; the dot's corner is (100 - 20 - 9, 7) = (71, 7): centre (74, 10).
    const auto image = drawn (button);
    EXPECT_EQ (image.getPixelAt (74, 10), juce::Colour (0xffe8a33c));
    // Eleven pixels left of the dot's left edge the plain frame shows, so the marker does not
    // spread over the button.
    EXPECT_EQ (image.getPixelAt (60, 10), frameColour (0));
}

TEST (SheetButton, TheLabelIsDrawnInItsRectangleAndNotOverTheArrowRoom)
{
    SheetButton button (solidSheet (1, 100, 20), 1);
    button.setBounds (0, 0, 100, 20);
    button.labelColour = juce::Colours::white;
    button.labelFont = juce::Font (14.0f);
    // The text is far wider than the button, so only the limit on the label's width keeps it out
    // of the arrow room.
    button.setLabel ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const auto image = drawn (button);
    // O = round(2.4) = 2; width = 98 - round(17) = 81: the text ends before x = 83.
    int lit = 0, beyond = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                (x < 83 ? lit : beyond)++;
    // Without this check the next one would also pass for a label that was not drawn at all.
    EXPECT_GT (lit, 20);
    EXPECT_EQ (beyond, 0);
}

TEST (SheetButton, ATintRecoloursBrightPartsOnlyAndHidesTheLabelAndMarker)
{
    juce::Image strip (juce::Image::ARGB, 20, 10, true);
    {
        // The inner block ends the drawing context before the strip is handed to the sheet.
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff404040));
        // The left half is dark and the right half stays white, which gives one area below the
        // tint's half-brightness threshold and one at full strength.
        g.fillRect (0, 0, 10, 10);
    }
    SheetButton button (std::make_shared<ScaledSheet> (strip, 1), 1);
    button.setBounds (0, 0, 20, 10);
    // A label and a marker are set so that the tinted drawing has something to hide.
    button.setLabel ("X");
    button.labelColour = juce::Colours::black;
    button.setMarked (true);
    button.setTint (juce::Colour (0xffff0000));
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = drawn (button, scale);
        const int w = image.getWidth(), h = image.getHeight();
        // White (k = 1) becomes the tint; 0x40 grey (k = 0) stays.
        for (int y = 0; y < h; ++y)
        {
            // One pixel per row is sampled in each half, stepping sideways with y. At scale 1 the
            // step is y % 9, so the right half uses columns 19 down to 11 and the left half 0 to
            // 8. Columns 9 and 10, beside the colour edge, are left out because scaling may mix
            // them.
            EXPECT_EQ (image.getPixelAt (w - 1 - y % (w / 2 - 1), y), juce::Colour (0xffff0000)) << scale;
            EXPECT_EQ (image.getPixelAt (y % (w / 2 - 1), y), juce::Colour (0xff404040)) << scale;
        }
    }
    // Half-bright 0xc0: k = (0.753 - 0.5) x 2 = 0.506 toward the tint.
    juce::Image mid (juce::Image::ARGB, 1, 1, false);
    mid.setPixelAt (0, 0, juce::Colour (0xffc0c0c0));
    tintBrightParts (mid, juce::Colour (0xff0000ff));
    const float k = (0xc0 / 255.0f - 0.5f) * 2.0f;
    // Red moves toward 0 and ends near 94.9, blue moves toward 255 and ends near 223.9. The
    // tolerance of 1 covers rounding to whole channel values.
    EXPECT_NEAR (mid.getPixelAt (0, 0).getRed(), 0xc0 * (1.0f - k), 1.0f);
    EXPECT_NEAR (mid.getPixelAt (0, 0).getBlue(), 0xc0 + (255 - 0xc0) * k, 1.0f);
}
} // namespace
} // namespace halvek::drums::skin
