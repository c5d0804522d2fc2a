// The value-popup looks of skin controls: pill sizes from the style, the bubble's corners and
// arrows, the sheet popup's text area, and pill popups on filmstrip sliders placed beside their
// control inside the window at scale 1 and 2.
#include "editor/hints/ValueHints.h"
#include "editor/look/TextFit.h"
#include "skin/widgets/HintLooks.h"
#include "skin/widgets/InkBounds.h"
#include "skin/widgets/SheetSlider.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

TEST (PillHintLook, MeasuresTheLastLineWithPaddingAndMinimumWidth)
{
    const ValuePopup style; // the defaults
    const auto knob = pillHintLook (style, nullptr, false);
    const juce::Font knobFont (11.0f);
    EXPECT_EQ (knob.measure ({ "-12.3" }), juce::Point<int> ((int) std::ceil (textWidth ("-12.3", knobFont) + 10.0f), 16));
    EXPECT_EQ (knob.measure ({ "a much longer first line", "-12.3" }), knob.measure ({ "-12.3" }));
    EXPECT_EQ (knob.measure ({}), juce::Point<int> (16, 16));
    EXPECT_FLOAT_EQ (knob.gap, 5.5f);
    EXPECT_FLOAT_EQ (knob.margin, 4.0f);

    const auto fader = pillHintLook (style, nullptr, true);
    EXPECT_EQ (fader.measure ({ "" }).y, 14); // padding 4 + text size 10
    EXPECT_EQ (fader.measure ({ "" }).x, 16);
    EXPECT_EQ (fader.measure ({ "-0.0 dB" }).y, 14);
}

TEST (BubbleOutline, TheArrowPointsTowardTheControlAndCornersAreAtMostHalfTheShortSide)
{
    const juce::Rectangle<float> body (10, 20, 40, 12);
    struct Case
    {
        HintSide side;
        juce::Rectangle<float> bounds;
    };
    const Case cases[] = {
        { below, { 10, 17, 40, 15 } }, // arrow up out of the top edge
        { above, { 10, 20, 40, 15 } },
        { left, { 10, 20, 43, 12 } },
        { right, { 7, 20, 43, 12 } },
        { over, body },
        { at, body },
    };
    for (const auto& c : cases)
    {
        const auto bounds = bubbleOutline (body, 3.0f, 6.0f, 3.0f, c.side).getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 1e-3) << c.side;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 1e-3) << c.side;
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 1e-3) << c.side;
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 1e-3) << c.side;
    }
    // A radius of 20 on a body 12 high: the ends are half circles of radius 6; the quadratic
    // corner passes (x + 1.5, y + 1.5) for r = 6, so a point nearer the corner is outside.
    const auto round = bubbleOutline (body, 20.0f, 6.0f, 3.0f, over);
    EXPECT_FALSE (round.contains (11.0f, 21.0f));
    EXPECT_TRUE (round.contains (11.0f, 26.0f)); // mid-height of the left end
    EXPECT_TRUE (round.contains (16.0f, 20.5f)); // where the top edge begins: x + r
    const auto square = bubbleOutline (body, 0.0f, 6.0f, 3.0f, over);
    EXPECT_TRUE (square.contains (10.2f, 20.2f));
}

TEST (SheetHintLook, IgnoresTheTextForItsSizeAndDrawsTheTextThreeUnitsBelowTheTop)
{
    const auto look = sheetHintLook (solidSheet (1, 40, 20), { 40, 20 }, juce::Font (12.0f), juce::Colours::white);
    EXPECT_EQ (look.measure ({ "x" }), juce::Point<int> (40, 20));
    EXPECT_EQ (look.measure ({ "a very long text indeed" }), juce::Point<int> (40, 20));
    EXPECT_FLOAT_EQ (look.gap, 2.0f);
    EXPECT_FLOAT_EQ (look.margin, 0.0f);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Component popup;
    {
        juce::Graphics g (image);
        look.paint (g, popup, { 0, 0, 40, 20 }, "88", over);
    }
    int top = 20;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.95f)
                top = std::min (top, y);
    EXPECT_GE (top, 3);
    EXPECT_LT (top, 8);
    EXPECT_EQ (image.getPixelAt (1, 1), frameColour (0));
}

// A knob at the window's top: a popup above it would leave the window, so it goes below. Both
// looks: the drawn pill and a popup frame (a solid strip of the popup's size).
TEST (HintLooks, APopupOnAFilmstripKnobStaysBesideItInsideTheWindowAtEachScale)
{
    struct Look
    {
        const char* name;
        HintLook look;
        juce::Colour expected; // of the body near its bottom left corner
    };
    const Look looks[] = {
        { "pill", pillHintLook (ValuePopup(), nullptr, false), juce::Colour (0xff141416) },
        { "sheet", sheetHintLook (solidSheet (1, 44, 18), { 44, 18 }, juce::Font (11.0f), juce::Colours::white), frameColour (0) },
    };
    for (const auto& look : looks)
    {
        juce::Component root, content, overlay;
        root.setBounds (0, 0, 200, 120);
        root.setVisible (true);
        root.addAndMakeVisible (content);
        root.addAndMakeVisible (overlay);
        overlay.setInterceptsMouseClicks (false, false);
        SheetSlider knob (solidSheet (11, 30, 30), 11, juce::Slider::RotaryVerticalDrag);
        knob.setRange (-60.0, 6.0);
        knob.setValue (-12.3);
        knob.setBounds (150, 2, 30, 30);
        content.addAndMakeVisible (knob);
        ValueHint hint;
        hint.sides = { above, below };
        hint.valueText = [&knob] { return juce::String (knob.getValue(), 1) + " dB"; };
        hint.look = look.look;
        setValueHint (knob, hint);

        ValueHints hints (root);
        hints.stopTimer();
        juce::uint32 t = 1000;
        std::vector<ValueHints::Pointer> pointers;
        hints.now = [&t] { return t; };
        hints.pointers = [&pointers] { return pointers; };
        hints.setPopupParent (&overlay);
        hints.rescan();
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto what = juce::String (look.name) + " at " + juce::String (scale);
            content.setTransform (juce::AffineTransform::scale (scale));
            root.setSize (200 * (int) scale, 120 * (int) scale);
            content.setBounds (0, 0, 200, 120);
            overlay.setBounds (root.getLocalBounds());
            pointers = { { 0, knob.getScreenBounds().getCentre(), true, false, &knob } };
            t += 30;
            hints.tick();
            auto* popup = hints.popupFor (0);
            ASSERT_TRUE (popup != nullptr && popup->isVisible()) << what;
            EXPECT_EQ (popup->text, "-12.3 dB");
            const auto knobArea = overlay.getLocalArea (&knob, knob.getLocalBounds());
            EXPECT_TRUE (overlay.getLocalBounds().contains (popup->getBounds())) << what;
            EXPECT_GE (popup->getY(), knobArea.getBottom()) << what << ": below the knob";
            EXPECT_EQ (popup->side, below);
            // Beside the knob: the popup's centre is within the knob's width of the knob's centre.
            EXPECT_LE (std::abs (popup->getBounds().getCentreX() - knobArea.getCentreX()), knobArea.getWidth()) << what;
            const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
            const auto seen = image.getPixelAt (popup->getX() + juce::roundToInt (popup->box.getX() + 2 * scale),
                                                popup->getY() + juce::roundToInt (popup->box.getBottom() - 2 * scale));
            EXPECT_GT (seen.getAlpha(), 200) << what << ": the popup is drawn";
            EXPECT_LE (std::abs (seen.getRed() - look.expected.getRed()), 12) << what << ": in its body colour";
            EXPECT_LE (std::abs (seen.getBlue() - look.expected.getBlue()), 12) << what << ": in its body colour";
            pointers = { { 0, {}, false, false, nullptr } };
            t += 30;
            hints.tick();
            t += 30;
            hints.tick();
        }
    }
}

TEST (FrameInkBounds, TheVisiblePixelsOfAFrameInCanvasUnits)
{
    // Three 20 x 10 frames at artwork scale 2: frame 0 inked at (4..9, 2..5), frame 1 faint only
    // (alpha 64), frame 2 inked at one pixel (19, 9).
    juce::Image strip (juce::Image::ARGB, 20, 30, true);
    strip.clear ({ 4, 2, 6, 4 }, juce::Colours::white);
    strip.clear ({ 0, 10, 20, 10 }, juce::Colours::white.withAlpha ((juce::uint8) 64));
    strip.setPixelAt (19, 29, juce::Colour (0xff000000));
    struct Case
    {
        int frame;
        juce::Rectangle<float> bounds;
    };
    for (const auto& c : { Case { 0, { 2.0f, 1.0f, 3.0f, 2.0f } }, Case { 1, { 0.0f, 0.0f, 10.0f, 5.0f } },
                           Case { 2, { 9.5f, 4.5f, 0.5f, 0.5f } }, Case { 7, { 9.5f, 4.5f, 0.5f, 0.5f } } })
        EXPECT_EQ (frameInkBounds (strip, 3, c.frame, 2), c.bounds) << c.frame;
    EXPECT_TRUE (frameInkBounds ({}, 3, 0, 1).isEmpty());
}
} // namespace
} // namespace halvek::drums::skin
