// Link-row arrows.
#include "editor/menu/LinkRow.h"

#include "editor/look/ExternalArrow.h"

#include <cmath>

namespace halvek
{
namespace
{
// A positive linkArrowRatio sizes the arrow from the menu font, whatever the row's height;
// otherwise it grows with the row.
float iconSide (LookAndFeel& look, float rowHeight)
{
    return look.linkArrowRatio > 0 ? look.getPopupMenuFont().getHeight() * look.linkArrowRatio
                                   : rowHeight * look.linkIconRatio;
}
} // namespace

void drawLinkRow (LookAndFeel& look, juce::Graphics& g, juce::Rectangle<int> area, bool enabled, bool highlighted)
{
    const auto side = iconSide (look, (float)area.getHeight());
    // Each inset is rounded to a whole number before adding: 10.4 and 5.4 give 15, whereas
    // rounding their sum would give 16.
    const auto right = std::nearbyint (look.itemInsetX * look.scale) + std::nearbyint (look.textMargin * look.scale);
    const juce::Rectangle<float> box ((float)area.getRight() - (float)right - side, (float)area.getCentreY() - side / 2,
                                      side, side);
    auto colour = look.findColour (highlighted ? juce::PopupMenu::highlightedTextColourId
                                               : juce::PopupMenu::textColourId);
    // Multiplying keeps the text colour's own transparency; with a linkIconAlpha of 0.5, a
    // disabled row's factor is 0.2.
    colour = colour.withMultipliedAlpha (enabled ? look.linkIconAlpha : 0.4f * look.linkIconAlpha);
    g.setColour (colour);
    drawExternalArrow (g, box);
}

int linkRowWidth (LookAndFeel& look)
{
    return juce::roundToInt (look.linkRowPadding * look.scale);
}
} // namespace halvek
