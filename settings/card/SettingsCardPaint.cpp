// The settings card's drawing: its panel, title, scroll frame and tip lines, the section titles,
// and the footer's text action.
#include "settings/card/SettingsCard.h"

#include "editor/look/DialogLook.h"
#include "editor/shell/TestId.h"
#include "settings/card/CardSections.h"
#include "settings/card/CardTextAction.h"
#include "settings/card/TabularText.h"
#include "settings/card/TestIdSlug.h"
#include "settings/card/TipText.h"

namespace halvek
{
// Draws the card from the geometry its layout has stored, so the places, columns, frame and tip
// box must be current before a repaint. The card paints its title, frame and tips in its own
// coordinates, while Sections paints the section titles in the coordinates the rows are placed in.
// TextAction reads its label, tip key and callback from the card's spec when built, hovered and
// clicked, so the spec must keep its textAction as long as the button exists.
void SettingsCard::paint (juce::Graphics& g)
{
    const auto textColour = findColour (juce::Label::textColourId);
    paintPanelFrame (g, *this, findColour (juce::TabbedComponent::backgroundColourId), textColour);

    g.setColour (textColour);
    g.setFont (font (true, 22.0f));
    g.drawText (cardSpec.title, title, juce::Justification::centred, false);

    // A frame appears only while the content scrolls. Style 1 is a line at the top and bottom, in
    // the pixels that resized() keeps free of the view.
    if (scrolling && cardMetrics.frameStyle == 1)
    {
        g.setColour (textColour.withAlpha (0.12f));
        g.fillRect (frame.withHeight (1.0f));
        g.fillRect (frame.withTop (frame.getBottom() - 1.0f));
    }
    else if (scrolling && cardMetrics.frameStyle == 2)
    {
        g.setColour (textColour.withAlpha (0.035f));
        g.fillRoundedRectangle (frame, cardMetrics.frameCorner);
        g.setColour (textColour.withAlpha (0.075f));
        // Half a pixel inwards, so the one-pixel stroke stays inside the filled shape.
        g.drawRoundedRectangle (frame.reduced (0.5f), cardMetrics.frameCorner, 1.0f);
    }

    // Anything to be drawn without a tip as well must come before this return.
    if (tip.isEmpty())
        return;
    const auto tipFont = valueFont();
    const float line = tipLineHeight();
    g.setColour (textColour.withAlpha (0.8f));
    float y = tipBox.getY();
    for (const auto& l : wrapTipText (tip, tipFont, cardMetrics.tipLines, tipBox.getWidth()))
    {
        drawTabular (g, tipFont, l, {tipBox.getX(), y, tipBox.getWidth(), line},
                     juce::Justification::centredLeft);
        // The same step that sized the tip box, so the lines fill it exactly.
        y += line;
    }
}

void SettingsCard::Sections::paint (juce::Graphics& g)
{
    const auto& m = card.cardMetrics;
    g.setColour (card.findColour (juce::Label::textColourId).withAlpha (0.55f));
    g.setFont (card.font (true, 13.0f).withExtraKerningFactor (m.sectionTitleKerning));
    // Stops at the shorter list, so a paint before the sections are placed doesn't read past the
    // places.
    for (std::size_t s = 0; s < card.cardSpec.sections.size() && s < card.places.size(); ++s)
    {
        const auto [column, top] = card.places[s];
        // Has to match columnX() in resized(), or the titles would drift away from their rows.
        float x = m.sidePadding;
        for (int c = 0; c < column && c < (int)card.columns.size(); ++c)
            x += card.columns[(std::size_t)c] + m.columnGap;
        const float width =
            column < (int)card.columns.size() ? card.columns[(std::size_t)column] : m.minColumnWidth;
        g.drawText (card.cardSpec.sections[s].title.toUpperCase(),
                    juce::Rectangle<float> (x, top, width, m.sectionTitleHeight),
                    juce::Justification::centredLeft, false);
    }
}

// Takes the link colour from the component's look when that look is a LookAndFeel whose style sets
// one, and a fixed colour otherwise.
juce::Colour settingsLinkColour (const juce::Component& component)
{
    if (auto* look = dynamic_cast<const LookAndFeel*> (&component.getLookAndFeel()))
        if (look->style.spec && look->style.spec->link)
            return *look->style.spec->link;
    return juce::Colour (0xff8fb59a);
}

SettingsCard::TextAction::TextAction (SettingsCard& c) : juce::Button (c.spec().textAction->label), card (c)
{
    const auto& label = card.spec().textAction->label;
    setButtonText (label);
    setTitle (label);
    // A click leaves the keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTestId (*this, "settings." + testIdSlug (label));
}

void SettingsCard::TextAction::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (highlighted || down)
    {
        const auto r = getLocalBounds().toFloat();
        g.setColour (findColour (juce::Label::textColourId).withAlpha (down ? 0.3f : 0.18f));
        // The half-pixel offset keeps the outline within the bounds, and the clamps stop a tiny
        // button from giving negative sizes.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
    }
    g.setColour (settingsLinkColour (*this));
    drawTabular (g, card.valueFont(), getButtonText(), getLocalBounds().toFloat(),
                 juce::Justification::centred);
}

void SettingsCard::TextAction::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    card.hoverTip (card.tipFor (card.spec().textAction->tipKey));
}

void SettingsCard::TextAction::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    card.hoverTip ({});
}

void SettingsCard::TextAction::clicked()
{
    // The callback may be empty; the rows are refreshed either way, since the action may have
    // changed the values they show.
    if (const auto& run = card.spec().textAction->run)
        run();
    card.refreshRows();
}
} // namespace halvek
