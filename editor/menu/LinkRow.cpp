// Link-row arrows.
#include "editor/menu/LinkRow.h"

namespace halvek
{
namespace
{
float arrowSide (LookAndFeel& look)
{
    return look.basePopupMenuFont().getHeight() * 0.6f;
}
} // namespace

void drawLinkRow (LookAndFeel& look, juce::Graphics& g, juce::Rectangle<int> area, bool enabled,
                  bool highlighted)
{
    const auto side = arrowSide (look);
    const auto right = (look.popupItem.horizontalInset + look.popupItem.margin) * look.scale;
    const juce::Rectangle<float> box (area.getRight() - right - side, area.getCentreY() - side / 2, side,
                                      side);

    auto colour = look.findColour (highlighted ? juce::PopupMenu::highlightedTextColourId
                                               : juce::PopupMenu::textColourId);
    if (!enabled)
        colour = colour.withMultipliedAlpha (0.5f);
    else if (!highlighted)
        colour = colour.withMultipliedAlpha (0.7f);

    // A box open at the top right with an arrow leaving through the opening.
    juce::Path path;
    path.startNewSubPath (box.getX() + side * 0.45f, box.getY() + side * 0.1f);
    path.lineTo (box.getX() + side * 0.1f, box.getY() + side * 0.1f);
    path.lineTo (box.getX() + side * 0.1f, box.getBottom() - side * 0.1f);
    path.lineTo (box.getRight() - side * 0.1f, box.getBottom() - side * 0.1f);
    path.lineTo (box.getRight() - side * 0.1f, box.getY() + side * 0.55f);
    path.startNewSubPath (box.getX() + side * 0.5f, box.getY() + side * 0.5f);
    path.lineTo (box.getRight(), box.getY());
    path.startNewSubPath (box.getRight() - side * 0.35f, box.getY());
    path.lineTo (box.getRight(), box.getY());
    path.lineTo (box.getRight(), box.getY() + side * 0.35f);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (juce::jmax (1.0f, side * 0.1f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

int linkRowWidth (LookAndFeel& look)
{
    return juce::roundToInt (arrowSide (look) + look.popupItem.margin * look.scale);
}
} // namespace halvek
