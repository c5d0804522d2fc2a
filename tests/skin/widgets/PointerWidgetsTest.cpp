// The pointer widgets through a window's pointer: drags started past three pixels once per press,
// clicks only while clickable, elliptic hit areas, popup presses handed up, the pill's click and
// hover, and the spinner's arc at two phases.
#include "skin/widgets/PointerWidgets.h"
#include "tests/skin/widgets/WidgetFixtures.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// The pointer moves 3, 4 and then 30 pixels from one press. Three is still no drag, four starts
// it, and the longer move must not start it again. Releasing after a drag is no click, while a
// later press and release in place is one.
TEST (DragSource, ADragStartsAtFourPixelsOncePerPressAndNeverCountsAsAClick)
{
    // The window is declared before the source, so the source is destroyed first and takes itself
    // out of its parent.
    WidgetWindow window (120, 60);
    DragSource source;
    source.setBounds (10, 10, 60, 30);
    window.addAndMakeVisible (source);
    int drags = 0, clicks = 0;
    juce::Component* from = nullptr;
    source.onDragStart = [&] (juce::Component& c) { ++drags; from = &c; };
    source.onClick = [&] { ++clicks; };
    source.setClickable (true);
    const auto at = window.centreOf (source);
    window.mouse.press (at);
    window.mouse.drag (at.translated (3, 0));
    EXPECT_EQ (drags, 0);
    window.mouse.drag (at.translated (4, 0));
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (from, &source);
    // Still the same press: the count staying at 1 shows that a drag is reported once, not on each
    // move past the threshold.
    window.mouse.drag (at.translated (30, 0));
    window.mouse.release (at.translated (30, 0));
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (clicks, 0);
    // A fresh press without movement must click again, so nothing from the finished drag may carry
    // over into it.
    window.mouse.click (at);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (source.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (DragSource, WhileNotClickableAClickDoesNothingAndTheCursorIsTheDraggingHand)
{
    WidgetWindow window (120, 60);
    DragSource source;
    source.setBounds (10, 10, 60, 30);
    window.addAndMakeVisible (source);
    int clicks = 0;
    source.onClick = [&] { ++clicks; };
    // setClickable is not called here, so the test holds a new source to being not clickable, even
    // with a callback set.
    window.mouse.click (window.centreOf (source));
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (source.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

TEST (Hitbox, AnEllipseIsHitInsideOnlyAndAPopupPressGoesToTheParent)
{
    WidgetWindow window (140, 80);
    Hitbox box;
    box.ellipse = true;
    box.setBounds (20, 20, 100, 50);
    window.addAndMakeVisible (box);
    int runs = 0;
    box.onClick = [&] { ++runs; };
    // hitTest takes the box's own coordinates. The ellipse has half axes 50 and 25 around (50,
    // 25); for (2, 2) the sum (48/50)² + (23/25)² is about 1.77, above 1 and so outside.
    EXPECT_TRUE (box.hitTest (50, 25));
    EXPECT_FALSE (box.hitTest (2, 2));
    window.mouse.press (window.at (box, { 50, 25 }));
    EXPECT_EQ (runs, 1) << "on the press";
    window.mouse.release (window.at (box, { 50, 25 }));
    window.mouse.click (window.at (box, { 2, 2 }));
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (window.parentPresses.size(), 1u) << "the corner press fell through to the window";
    // The same point that ran the command before, now as a popup press: the window receives it in
    // its own coordinates and the run count stays at 1.
    window.mouse.press (window.at (box, { 50, 25 }), true);
    window.mouse.release (window.at (box, { 50, 25 }));
    EXPECT_EQ (runs, 1);
    ASSERT_EQ (window.parentPresses.size(), 2u);
    EXPECT_EQ (window.parentPresses[1], window.at (box, { 50, 25 }));
    box.onClick = nullptr;
    window.mouse.click (window.at (box, { 50, 25 })); // no command: nothing happens
}

TEST (Pill, TakesClicksAndLightsUpOnlyWithACallback)
{
    WidgetWindow window (140, 60);
    Pill pill ("Download", juce::Colour (0xffc9a04a));
    const auto size = pill.preferredSize();
    EXPECT_GT (size.x, 16);
    EXPECT_GT (size.y, 6);
    pill.setBounds (10, 10, size.x, size.y);
    window.addAndMakeVisible (pill);
    const auto at = window.centreOf (pill);
    const auto corner = juce::Point<int> (size.x / 2, 2);
    // The idle colour is sampled with the pointer already over the pill, so the later difference
    // comes from the callback being set and not from hovering alone.
    window.mouse.move (at);
    const auto idle = drawn (pill).getPixelAt (corner.x, corner.y);
    window.mouse.click (at);
    EXPECT_EQ (window.parentPresses.size(), 1u) << "without a callback the click falls through";
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    int clicks = 0;
    pill.setOnClick ([&] { ++clicks; });
    // The pointer leaves and returns so that the pill is entered anew with its callback in place.
    window.mouse.move ({ 1, 1 });
    window.mouse.move (at);
    EXPECT_NE (drawn (pill).getPixelAt (corner.x, corner.y), idle) << "lit while hovered";
    window.mouse.click (at);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (window.parentPresses.size(), 1u);
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// The angle (0 at twelve o'clock, clockwise, in degrees) of the brightest pixels on the ring.
std::vector<double> brightAngles (const juce::Image& image)
{
    std::vector<double> angles;
    // The centre is taken from the width for both axes, so the image must be square.
    const double c = image.getWidth() / 2.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
            {
                // The sideways offset goes first and the upward one second, which puts 0 at the
                // top and runs clockwise: a pixel straight right of the centre gives 90. The added
                // 0.5 measures from pixel centres.
                double a = std::atan2 (x + 0.5 - c, c - (y + 0.5)) * 180.0 / juce::MathConstants<double>::pi;
                // atan2 gives negative angles for the left half; straight left is -90 and becomes
                // 270.
                angles.push_back (a < 0 ? a + 360.0 : a);
            }
    return angles;
}

TEST (Spinner, TheArcRunsOneHundredEightDegreesFromItsPhase)
{
    Spinner spinner;
    spinner.setBounds (0, 0, 48, 48);
    for (const float phase : { 0.0f, 0.5f })
    {
        spinner.setPhase (phase);
        const auto angles = brightAngles (drawn (spinner));
        // Stops here on an empty list, because the iterators dereferenced below would then point
        // at the end.
        ASSERT_FALSE (angles.empty());
        // Angles past the start, in -180..180: the rounded caps reach a little beyond both ends.
        std::vector<double> past;
        // Wrapping keeps a cap just before the start as a small negative: at phase 0 an angle of
        // 355 becomes -5, and at phase 0.5 an angle of 170 becomes -10.
        for (const double a : angles)
            past.push_back (std::remainder (a - phase * 360.0, 360.0));
        const auto [lo, hi] = std::minmax_element (past.begin(), past.end());
        // The arc covers 0 to 108, with 12 degrees allowed at each end for the caps. The span
        // check below rejects an arc that is too short but still inside these limits.
        EXPECT_GE (*lo, -12.0) << phase;
        EXPECT_LE (*hi, 120.0) << phase;
        EXPECT_GT (*hi - *lo, 100.0) << phase;
    }
}
} // namespace
} // namespace halvek::drums::skin
