// Role buttons drawn into images: the disabled tinted button's faint fill and half-strong text
// whatever its state, an unknown role drawn as text only, a button that never took a look drawing
// nothing but the text on fill, and the look's colours taken by applyLook.
#include "settings/card/RoleButton.h"
#include "editor/look/LookAndFeel.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Paints role buttons straight into transparent images and judges them by the alpha of their
// pixels, so no window or mouse is needed. A test sets text, size, role and colours, calls draw
// with the hover and press flags it wants, then probes pixel (8, 17) for the fill, scans the image
// with maxAlpha for the text, or compares two images. The last test paints nothing and reads what
// applyLook stored.
struct Drawn : RoleButton
{
    juce::Image draw (bool highlighted, bool down)
    {
        // The image starts cleared to alpha 0, so alpha read later was put there by paintButton.
        // Its 120 by 34 matches the size the tests give the button.
        juce::Image image (juce::Image::ARGB, 120, 34, true);
        juce::Graphics g (image);
        paintButton (g, highlighted, down);
        return image;
    }
};

int maxAlpha (const juce::Image& image)
{
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int)image.getPixelAt (x, y).getAlpha());
    return most;
}

// Walks the bounds of a alone, so both images must have one size, as those from draw do.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (RoleButton, ADisabledTintedButtonHasAFaintFillAndHalfStrongTextEvenWhilePressed)
{
    Drawn button;
    button.setButtonText ("Test");
    button.setSize (120, 34);
    button.role = 2;
    button.tintColour = juce::Colours::white;
    button.setEnabled (false);
    for (const bool down : {false, true})
    {
        const auto image = button.draw (true, down);
        // 0.08 * 255 is 20.4; the tolerance of 1.5 absorbs rounding to whole alpha steps.
        EXPECT_NEAR (image.getPixelAt (8, 17).getAlpha(), 0.08 * 255, 1.5) << "fill, pressed " << down;
        // Half-strong text covers half of what the fill leaves open: 0.08 + 0.5 * 0.92 = 0.54,
        // which is 137.7 of 255, rounded to 138 and with one step allowed on top.
        EXPECT_LE (maxAlpha (image), juce::roundToInt ((0.08 + 0.5 * 0.92) * 255) + 1)
            << "text at alpha 0.5 over the fill";
        EXPECT_GT (maxAlpha (image), 100) << "the text is drawn";
    }
    button.setEnabled (true);
    // Once enabled, the fill follows the state again: about 66 pressed, 51 hovered and 38 at rest.
    EXPECT_NEAR (button.draw (false, true).getPixelAt (8, 17).getAlpha(), 0.26 * 255, 1.5);
    EXPECT_NEAR (button.draw (true, false).getPixelAt (8, 17).getAlpha(), 0.2 * 255, 1.5);
    EXPECT_NEAR (button.draw (false, false).getPixelAt (8, 17).getAlpha(), 0.15 * 255, 1.5);
}

TEST (RoleButton, AnUnknownRoleDrawsAsTextOnly)
{
    Drawn seven, three;
    for (auto* b : {&seven, &three})
    {
        b->setButtonText ("Reset");
        b->setSize (120, 34);
        b->tintColour = juce::Colours::white;
    }
    seven.role = 7;
    three.role = 3;
    // Role 3 is the text-only role, so a pixel-for-pixel match shows that 7 falls back to it.
    EXPECT_TRUE (sameImage (seven.draw (true, false), three.draw (true, false)));
    EXPECT_EQ (seven.draw (false, false).getPixelAt (8, 17).getAlpha(), 0) << "no fill";
}

TEST (RoleButton, WithoutALookTheFillsAndTintedTextAreTransparent)
{
    for (const int role : {0, 1, 2, 3})
    {
        Drawn button;
        button.setButtonText ("Go");
        button.setSize (120, 34);
        button.role = role;
        const auto image = button.draw (false, false);
        EXPECT_EQ (image.getPixelAt (8, 17).getAlpha(), 0) << "role " << role;
        if (role >= 2)
            EXPECT_EQ (maxAlpha (image), 0) << "role " << role << " text takes the transparent tint";
        else
            EXPECT_GT (maxAlpha (image), 100) << "role " << role << " text on the fill is white";
    }
}

TEST (RoleButton, ApplyLookTakesTheLooksColoursAndAContrastingTextColour)
{
    LookAndFeel look (1.0f);
    juce::Component owner;
    owner.setLookAndFeel (&look);
    RoleButton button;
    owner.addAndMakeVisible (button);
    button.applyLook (owner);
    EXPECT_EQ (button.activateColour, look.findColour (LookAndFeel::activateColourId));
    EXPECT_EQ (button.deactivateColour, look.findColour (LookAndFeel::deactivateColourId));
    EXPECT_EQ (button.tintColour, look.findColour (juce::Label::textColourId));
    EXPECT_TRUE (button.textOnFill == juce::Colours::black || button.textOnFill == juce::Colours::white);
    EXPECT_FLOAT_EQ (button.strongFont.getHeight(), look.strongFont (14.0f).getHeight());
    owner.removeChildComponent (&button);
    // JUCE expects a look to be detached from its components before it is destroyed.
    owner.setLookAndFeel (nullptr);
}
} // namespace
} // namespace halvek
