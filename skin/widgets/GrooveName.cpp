// Splitting, fitting and drawing of the groove name, and its favourite star.
#include "skin/widgets/GrooveName.h"

#include "editor/look/TextFit.h"
#include "editor/look/fonts/EmbeddedFonts.h"
#include "skin/widgets/StarShape.h"

namespace halvek::drums::skin
{
namespace
{
// Lays out one line from two strings in two fonts plus a star. `setText` only stores the string;
// each `paint` calls `split`, which parses and fits the name for the present width and star
// visibility, then places the star and draws both parts. The star's bounds are set during that
// paint, because they depend on the fitted text. The star asks `isFavourite` whenever it draws and
// keeps no copy of the answer.
juce::Typeface::Ptr lightFace()
{
    // Built on the first call and shared by every later one.
    static const juce::Typeface::Ptr face = []
    {
        const auto data = fonts::lightData();
        return juce::Typeface::createSystemTypefaceFor (data.data, (size_t) data.size);
    }();
    return face;
}

// Includes the gap before the second part, 0.55 of the main font's height, and is zero when there
// is no second part, so a lone name centres without a trailing gap. `split` and `paint` must both
// use it, or the fitted text and the layout would disagree.
float secondWidth (const juce::String& second, const juce::Font& main, const juce::Font& light)
{
    return second.isEmpty() ? 0.0f : 0.55f * main.getHeight() + textWidth (second, light);
}
} // namespace

GrooveName::Star::Star() = default;

void GrooveName::Star::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void GrooveName::Star::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void GrooveName::Star::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the star cancels the click. The repaint comes after `toggle`, so the star
    // is redrawn with the new answer of `isFavourite`.
    if (toggle && getLocalBounds().contains (e.getPosition()))
        toggle();
    repaint();
}

void GrooveName::Star::paint (juce::Graphics& g)
{
    const float side = 1.15f * (float) getHeight();
    juce::Path star;
    addStar (star, juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre()));
    g.setColour (hovered ? hoverColour : baseColour.withAlpha (0.6f));
    if (isFavourite && isFavourite())
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

GrooveName::GrooveName (juce::Colour c, juce::Colour second, float fontSize)
    : colour (c), secondColour (second), mainFont (juce::Font (fonts::medium()).withHeight (fontSize)),
      secondFont (juce::Font (lightFace()).withHeight (fontSize))
{
    setInterceptsMouseClicks (false, true);
    addChildComponent (star);
}

void GrooveName::setText (const std::string& newText)
{
    if (text == newText)
        return;
    text = newText;
    repaint();
}

GrooveName::Split GrooveName::split() const
{
    const auto s = juce::String::fromUTF8 (text.c_str());
    Split parts;
    // The first " - " splits the name, so "Funk - 12Bar - Fill" gives "Funk" and "12Bar - Fill".
    const int at = s.indexOf (" - ");
    if (at < 0)
        parts.first = s;
    else
    {
        parts.first = s.substring (0, at).trimEnd();
        parts.second = s.substring (at + 3).trim();
    }
    // Puts a space after a leading number, turning "12Bar" into "12 Bar". A part that is all
    // digits, or already has the space, stays as it is.
    const int digits = parts.second.length() - parts.second.trimCharactersAtStart ("0123456789").length();
    if (digits > 0 && digits < parts.second.length() && parts.second[digits] != ' ')
        parts.second = parts.second.substring (0, digits) + " " + parts.second.substring (digits);
    const float starWidth = star.isVisible() ? (float) getHeight() + 2.0f : 0.0f;
    // Only the first part gives way when space is short; the second keeps its full width.
    const float room = std::max ((float) getWidth() - starWidth - secondWidth (parts.second, mainFont, secondFont), 0.0f);
    parts.first = fitText (parts.first, mainFont, room);
    return parts;
}

void GrooveName::paint (juce::Graphics& g)
{
    const auto parts = split();
    const float h = (float) getHeight();
    const float w1 = textWidth (parts.first, mainFont);
    const float free = (float) getWidth() - w1 - secondWidth (parts.second, mainFont, secondFont);
    float x0 = free / 2.0f;
    if (star.isVisible())
    {
        // Half of the space left beside star, star gap and texts goes on each side. With width
        // 200, height 20 and 100 of text, `free` is 100: the text starts at 61, the star at 39,
        // and 39 remain on the right.
        x0 = (free + h + 2.0f) / 2.0f;
        star.setBounds (juce::roundToInt (x0 - h - 2.0f), 0, getHeight(), getHeight());
    }
    // Centres the main font's height; both parts share this baseline so that they sit on one line.
    const int baseline = juce::roundToInt ((h - mainFont.getHeight()) / 2.0f + mainFont.getAscent());
    g.setColour (colour);
    g.setFont (mainFont);
    g.drawSingleLineText (parts.first, juce::roundToInt (x0), baseline);
    if (parts.second.isNotEmpty())
    {
        g.setColour (secondColour);
        g.setFont (secondFont);
        g.drawSingleLineText (parts.second, juce::roundToInt (x0 + w1 + 0.55f * mainFont.getHeight()), baseline);
    }
}
} // namespace halvek::drums::skin
