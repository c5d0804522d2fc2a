// The look-and-feel: its scale floor, the process-wide default look's lifetime, text fitting,
// tooltip placement, and drawing checked in pixels (disabled controls, inverted sliders, meters).
#include "editor/look/KitDefaultLook.h"
#include "editor/look/LookAndFeel.h"
#include "editor/slider/Slider.h"
#include "editor/look/TextFit.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// A single character built from its code point, so the source file stays plain ASCII. The expected
// texts below are put together with it.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar)0x2026);

// Zero and negative scales are both raised to 0.01, so sizes multiplied by the scale cannot
// collapse to nothing or turn negative. Values above the floor pass through unchanged.
TEST (LookAndFeel, ScaleNeverFallsBelowOneHundredth)
{
    EXPECT_FLOAT_EQ (LookAndFeel (0.0f).scale, 0.01f);
    EXPECT_FLOAT_EQ (LookAndFeel (-3.0f).scale, 0.01f);
    EXPECT_FLOAT_EQ (LookAndFeel (2.0f).scale, 2.0f);
}

// The default look belongs to the group of live scaled looks, not to one of them: the first look
// brings it in, later ones share it and the last one takes it out again.
TEST (LookAndFeel, ScaledLooksShareOneDefaultLookWhileTheyLive)
{
    juce::LookAndFeel* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Precondition for the rest of the test: no scaled look may be alive here, or the default
    // would already be installed and its arrival could not be seen.
    ASSERT_EQ (dynamic_cast<LookAndFeel*> (before), nullptr);
    {
        // Held by pointer so that it can be destroyed before the second look, which scope order
        // alone would not allow.
        auto first = std::make_unique<LookAndFeel> (1.0f);
        auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<LookAndFeel*> (installed), nullptr);
        // The installed default is a separate object. If it were the first look itself, the reset
        // below would leave the process default dangling while the second look is still in use.
        EXPECT_NE (installed, first.get());
        LookAndFeel second (2.0f);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed) << "no second default look";
        first.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed) << "still shared by the second";
    }
    EXPECT_EQ (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "uninstalled with the last look";

    // When the default was replaced meanwhile, it stays.
    juce::LookAndFeel_V4 other;
    {
        // This look installs the shared default, then the next line replaces it. Its destructor
        // has to notice that the current default is no longer the shared one and leave it alone.
        LookAndFeel look (1.0f);
        juce::LookAndFeel::setDefaultLookAndFeel (&other);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    // The replacement is a local about to be destroyed, so it is withdrawn first. Null makes JUCE
    // fall back to its own built-in default, which is also what other tests expect to start from.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Widths are measured with the same font that is passed to the fitting, so the limits hold
// whatever typeface the machine supplies.
TEST (LookAndFeel, FitTextShortensInTheMiddleToTheFirstCandidateThatFits)
{
    LookAndFeel look;
    const auto font = look.font (20.0f);
    // With no room at all the result is the bare ellipsis, although that is itself wider than
    // zero: text is not fitted down to an empty string.
    EXPECT_EQ (fitText ("ABCDEFGH", font, 0.0f), ellipsis);
    EXPECT_EQ (fitText ("ABCDEFGH", font, 1000.0f), "ABCDEFGH");
    // Room for the six-character candidate exactly: it is the first that fits.
    const auto six = "ABC" + ellipsis + "FGH";
    EXPECT_EQ (fitText ("ABCDEFGH", font, textWidth (six, font)), six);
    const auto five = "ABC" + ellipsis + "GH";
    // Half a pixel less rules out the six-letter candidate, and the next one drops a single
    // letter. With an odd count the front half keeps the extra letter: three before the cut, two
    // after.
    EXPECT_EQ (fitText ("ABCDEFGH", font, textWidth (six, font) - 0.5f), five);
    EXPECT_EQ (shortenMiddle ("ab  cd", 4), "ab" + ellipsis + "cd") << "blanks at the cut are dropped";
}

// At scale 1 the tip stands 12 pixels off the pointer. From (100, 100) it opens right and down, to
// (112, 112). From (700, 500) it opens left and up, so its right and bottom edges are at 688 and
// 488.
TEST (LookAndFeel, TooltipsOpenAwayFromTheNearerEdgeAndStayInside)
{
    LookAndFeel look (1.0f);
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    const auto left = look.getTooltipBounds ("Level", {100, 100}, parent);
    EXPECT_EQ (left.getPosition(), juce::Point<int> (112, 112));
    const auto right = look.getTooltipBounds ("Level", {700, 500}, parent);
    EXPECT_EQ (right.getRight(), 700 - 12);
    EXPECT_EQ (right.getBottom(), 500 - 12);
    // The parent starts at x = 600 and is 200 wide, so a long tip opened leftwards from 790 could
    // run out on the far side. The bounds must also be kept inside a parent that does not begin at
    // the origin.
    const auto edge = look.getTooltipBounds ("A much longer tooltip text than usual", {790, 5}, {600, 0, 200, 600});
    EXPECT_TRUE (juce::Rectangle<int> (600, 0, 200, 600).contains (edge));
}

// Renders a component with the look into an image.
juce::Image render (juce::Component& c)
{
    // Cleared to transparent, so a pixel's alpha afterwards comes purely from what the component
    // painted.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // False means the component's own alpha level is honoured, so dimming shows up whether it is
    // done by the look or by the component.
    c.paintEntireComponent (g, false);
    return image;
}

// Takes the strongest pixel anywhere because the controls paint in different places. Each has at
// least one opaque pixel when enabled, so the maximum reads directly as the opacity of the whole
// drawing.
float maxAlpha (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max (best, (int)image.getPixelAt (x, y).getAlpha());
    return best / 255.0f;
}

TEST (LookAndFeel, DisabledControlsAndThoseInDisabledParentsDrawAtFortyPercent)
{
    LookAndFeel look (1.0f);
    juce::TextButton button; // no text: the text is drawn in a layer of its own
    juce::ToggleButton toggle ("On");
    juce::ComboBox box ("box"); // nothing chosen: its label draws nothing over it
    juce::Label label ("label", "Name");
    // An opaque background gives the label a solid area to measure; thin antialiased text might
    // not reach full alpha.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Component* controls[] = {&button, &toggle, &box, &label, &slider};
    juce::Component parent;
    // Set on the parent alone; the controls find it through the parent chain once they are added.
    parent.setLookAndFeel (&look);
    for (auto* c : controls)
    {
        parent.addAndMakeVisible (c);
        c->setSize (120, 30);
        EXPECT_NEAR (maxAlpha (render (*c)), 1.0f, 0.01f) << c->getName();
        c->setEnabled (false);
        EXPECT_NEAR (maxAlpha (render (*c)), 0.4f, 0.01f) << c->getName();
        // Enabled again so that the second loop sees dimming caused by the disabled parent and not
        // by the control's own flag.
        c->setEnabled (true);
    }
    parent.setEnabled (false);
    for (auto* c : controls)
        EXPECT_NEAR (maxAlpha (render (*c)), 0.4f, 0.01f) << c->getName();
    parent.setLookAndFeel (nullptr);
}

// x of the thumb's centre: the mean x of the thumb-coloured pixels.
float thumbCentre (const juce::Image& image, juce::Colour thumb)
{
    // Exact comparison leaves out the blended pixels at the thumb's rim. These lie symmetrically,
    // so the mean of the solid ones is still the centre. Without a match the result is -1, which
    // makes the mirrored sum below fail.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == thumb)
                sum += x, ++n;
    return n > 0 ? (float)(sum / n) : -1.0f;
}

// The value must be off centre: at 0.5 both drawings would coincide and inversion could not be
// seen.
TEST (LookAndFeel, AnInvertedSliderDrawsItsThumbAtTheMirroredPosition)
{
    LookAndFeel look (1.0f);
    Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25);
    slider.setSize (220, 30);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));
    const auto plain = thumbCentre (render (slider), juce::Colour (0xffff0000));
    slider.inverted = true;
    const auto mirrored = thumbCentre (render (slider), juce::Colour (0xffff0000));
    // Column x mirrors to 219 - x in a width of 220, so a perfect pair adds up to 219; the
    // tolerance of 2 covers that and rounding.
    EXPECT_NEAR (plain + mirrored, 220.0f, 2.0f) << plain << " and " << mirrored;
    // Fixes the direction as well: a quarter of the range lies left of the middle when not
    // inverted. The sum alone would also accept the two positions swapped.
    EXPECT_LT (plain, 110.0f);
    slider.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, MeterLevelsFillTheirZonesInTheLooksColours)
{
    LookAndFeel look (1.0f);
    juce::Image image (juce::Image::ARGB, 100, 10, true);
    {
        // The inner scope ends the graphics context before pixels are read, so that pending
        // drawing is finished.
        juce::Graphics g (image);
        // On 100 pixels the zones change at 50 and 80 and the level ends at 90. The samples at 25,
        // 65, 85 and 95 sit well inside low, warn, over and the unfilled rest.
        look.drawMeterLevel (g, {true, 0.5f, 0.8f}, false, {0.0f, 0.0f, 100.0f, 10.0f}, 0.9f);
    }
    EXPECT_EQ (image.getPixelAt (25, 5), look.findColour (LookAndFeel::meterLowColourId));
    EXPECT_EQ (image.getPixelAt (65, 5), look.findColour (LookAndFeel::meterWarnColourId));
    EXPECT_EQ (image.getPixelAt (85, 5), look.findColour (LookAndFeel::meterOverColourId));
    EXPECT_EQ (image.getPixelAt (95, 5).getAlpha(), 0);

    juce::Image vertical (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (vertical);
        // A level of 0.3 on a height of 100 covers y from 70 to 100, so row 90 is filled and row
        // 50 is clear.
        look.drawMeterLevelAccent (g, {}, true, {0.0f, 0.0f, 10.0f, 100.0f}, 0.3f);
    }
    EXPECT_EQ (vertical.getPixelAt (5, 90), look.findColour (LookAndFeel::meterAccentColourId));
    EXPECT_EQ (vertical.getPixelAt (5, 50).getAlpha(), 0) << "filled from the bottom";
}
} // namespace
} // namespace halvek
