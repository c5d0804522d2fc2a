// The instrument's look: fonts and popup items.
#include "editor/look/LookAndFeel.h"

namespace halvek
{
LookAndFeel::LookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1e2024));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe6e6e6));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3a3f47));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff8a8f96));
}

juce::Font LookAndFeel::basePopupMenuFont() const
{
    const auto height = popupFontHeight * scale;
    return regularTypeface != nullptr ? juce::Font (regularTypeface).withHeight (height)
                                      : juce::Font (height);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return popupOverride ? *popupOverride : basePopupMenuFont();
}

juce::Font LookAndFeel::strongFont (float height) const
{
    if (strongTypeface != nullptr)
        return juce::Font (strongTypeface).withHeight (height);
    return basePopupMenuFont().withHeight (height).boldened();
}

juce::Font LookAndFeel::menuHeadingFont() const
{
    return strongFont (basePopupMenuFont().getHeight() * headingRatio).withExtraKerningFactor (0.08f);
}

float LookAndFeel::popupTextStart() const
{
    return (popupItem.horizontalInset + popupItem.margin + popupItem.iconColumn) * scale;
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto inset = popupItem.horizontalInset * scale;
    const auto vInset = popupItem.verticalInset * scale;
    auto row = area.toFloat();
    if (isSeparator)
    {
        const auto y = row.getCentreY();
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.25f));
        g.fillRect (juce::Rectangle<float> (row.getX() + inset, y - 0.5f, row.getWidth() - 2 * inset, 1.0f));
        return;
    }
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (row.reduced (inset, vInset), 3.0f * scale);
    }
    auto colour = textColour != nullptr       ? *textColour
                  : isHighlighted && isActive ? findColour (juce::PopupMenu::highlightedTextColourId)
                                              : findColour (juce::PopupMenu::textColourId);
    if (!isActive)
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);

    auto inner = row.reduced (inset + popupItem.margin * scale, vInset);
    const auto iconBox = inner.removeFromLeft (popupItem.iconColumn * scale);
    if (icon != nullptr)
        icon->drawWithin (g, iconBox.reduced (2.0f * scale), juce::RectanglePlacement::centred, 1.0f);
    else if (isTicked)
    {
        const auto side = juce::jmin (iconBox.getWidth(), iconBox.getHeight()) * 0.5f;
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconBox.withSizeKeepingCentre (side, side), true));
    }
    if (hasSubMenu)
    {
        const auto arrow =
            inner.removeFromRight (8.0f * scale).withSizeKeepingCentre (5.0f * scale, 8.0f * scale);
        juce::Path p;
        p.addTriangle (arrow.getTopLeft(), arrow.getBottomLeft(), {arrow.getRight(), arrow.getCentreY()});
        g.fillPath (p);
    }
    auto font = getPopupMenuFont();
    g.setFont (font);
    g.drawFittedText (text, inner.toNearestInt(), juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
        g.drawText (shortcutKeyText, inner.toNearestInt(), juce::Justification::centredRight, true);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                             int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = juce::roundToInt (7.0f * scale);
        return;
    }
    const auto font = getPopupMenuFont();
    idealHeight = standardMenuItemHeight > 0
                      ? standardMenuItemHeight
                      : juce::roundToInt (font.getHeight() * 1.3f + 2 * popupItem.verticalInset * scale);
    idealWidth = juce::roundToInt (font.getStringWidthFloat (text) + popupTextStart() +
                                   (popupItem.margin + popupItem.horizontalInset + 12.0f) * scale);
}
} // namespace halvek
