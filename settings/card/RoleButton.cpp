// Role buttons.
#include "settings/card/RoleButton.h"

#include "editor/look/KiruStyle.h"
#include "editor/look/LookAndFeel.h"

namespace halvek
{
// Draws a text button whose background, text colour and font follow from its role number and its
// enabled, pressed and hovered state. The colours start transparent, so applyLook has to run
// before the button shows properly; it caches colours and fonts from another component's look, and
// paintButton uses only those cached values. A later change of look therefore shows only after
// applyLook is called again.
RoleButton::RoleButton()
    : juce::Button ({}), activateColour (juce::Colours::transparentBlack),
      deactivateColour (juce::Colours::transparentBlack), tintColour (juce::Colours::transparentBlack),
      regularFont (14.0f), strongFont (kiru::style::font (true, 14.0f))
{
}

void RoleButton::applyLook (juce::Component& from)
{
    activateColour = from.findColour (LookAndFeel::activateColourId);
    deactivateColour = from.findColour (LookAndFeel::deactivateColourId);
    tintColour = from.findColour (juce::Label::textColourId);
    // Full contrast gives black or white, chosen by the activate colour's brightness.
    textOnFill = activateColour.contrasting (1.0f);
    if (auto* look = dynamic_cast<LookAndFeel*> (&from.getLookAndFeel()))
    {
        // The look's text scale multiplies the base size: a scale of 1.5 gives 21. Without the
        // product's look the embedded faces stay at 14.
        regularFont = look->font (14.0f * look->scale);
        strongFont = look->strongFont (14.0f * look->scale);
    }
    else
    {
        regularFont = kiru::style::font (false, 14.0f);
        strongFont = kiru::style::font (true, 14.0f);
    }
    repaint();
}

void RoleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    const bool enabled = isEnabled();
    juce::Colour text;
    if (role == 0 || role == 1)
    {
        auto fill = role == 0 ? activateColour : deactivateColour;
        // Disabled is tested before pressed, and pressed before hovered, so a button in several
        // states shows the first that applies; the other roles keep the same order.
        if (!enabled)
            fill = fill.withMultipliedSaturation (0.4f).withMultipliedBrightness (0.75f);
        else if (down)
            fill = fill.darker (0.14f);
        else if (highlighted)
            fill = fill.brighter (0.12f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 6.0f);
        text = textOnFill.withMultipliedAlpha (enabled ? 1.0f : 0.6f);
        g.setFont (strongFont);
    }
    else if (role == 2)
    {
        // These factors multiply the tint's own alpha: a tint at 0.5 gives 0.075 at rest.
        const float alpha = !enabled ? 0.08f : down ? 0.26f : highlighted ? 0.2f : 0.15f;
        g.setColour (tintColour.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (area, 6.0f);
        text = tintColour.withMultipliedAlpha (enabled ? 0.95f : 0.5f);
        g.setFont (strongFont);
    }
    else
    {
        const float alpha = !enabled ? 0.35f : down ? 1.0f : highlighted ? 0.95f : 0.68f;
        text = tintColour.withMultipliedAlpha (alpha);
        g.setFont (regularFont);
    }
    g.setColour (text);
    g.drawText (getButtonText(), area, juce::Justification::centred, false);
}
} // namespace halvek
