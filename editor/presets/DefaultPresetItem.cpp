// The default preset row and its factory glyph.
#include "editor/presets/DefaultPresetItem.h"

#include "editor/look/LookAndFeel.h"

#include <cmath>

namespace halvek::drums
{
// Draws an ordinary menu row through the look and adds a small glyph right after the label.
// Painting asks for the glyph's square, which follows from the label's width and baseline in the
// look's font, and fills the glyph's path there. The ideal size reserves room for the same gap and
// side, so the factors 0.35 and 0.78 must stay equal in both places.
DefaultPresetItem::DefaultPresetItem (juce::String labelIn, bool tick, bool enable)
    : juce::PopupMenu::CustomComponent (true), label (std::move (labelIn)), ticked (tick), enabled (enable)
{
}

juce::Rectangle<int> DefaultPresetItem::rowArea() const
{
    // The menu sets a custom row in by its border on both sides; ordinary rows span the whole item.
    const int inset = std::max (getX(), 0);
    // A row at x 3 with width 194 gives an area from -3 with width 200.
    return {-inset, 0, getWidth() + 2 * inset, getHeight()};
}

juce::Rectangle<float> DefaultPresetItem::glyphArea (float k) const
{
    auto& look = getLookAndFeel();
    const auto row = rowArea();
    // Where the look sets the name; a look that does not say is taken to set it from the left.
    auto box = row.toFloat();
    auto font = look.getPopupMenuFont();
    if (auto* text = dynamic_cast<MenuRowText*> (&look))
    {
        box = text->menuRowTextArea (row);
        font = text->menuRowFont (row, ticked);
    }
    const auto textWidth = font.getStringWidthFloat (label);
    // The text line is centred in the box and the ascent leads down to its baseline: box height
    // 24, font height 16 and ascent 12 give 12 - 8 + 12 = 16.
    auto baseline = box.getY() + box.getHeight() / 2 - font.getHeight() / 2 + font.getAscent();
    if (k > 0)
        baseline = std::round (baseline * k) / k;
    const auto side = 0.78f * font.getAscent();
    return {box.getX() + textWidth + 0.35f * font.getHeight(), baseline - side, side, side};
}

juce::Path DefaultPresetItem::factoryGlyph (float x, float y, float s)
{
    // Corners as fractions of the side, with y growing downwards.
    static constexpr float outline[][2]{{0.05f, 0.95f}, {0.05f, 0.475f}, {0.3f, 0.3f},   {0.3f, 0.475f},
                                        {0.55f, 0.3f},  {0.55f, 0.475f}, {0.7f, 0.475f}, {0.7f, 0.05f},
                                        {0.9f, 0.05f},  {0.9f, 0.95f}};
    juce::Path shape;
    shape.startNewSubPath (x + outline[0][0] * s, y + outline[0][1] * s);
    for (size_t i = 1; i < std::size (outline); ++i)
        shape.lineTo (x + outline[i][0] * s, y + outline[i][1] * s);
    shape.closeSubPath();
    juce::Path glyph;
    // The stroke is turned into a shape of its own, so a single fill draws the outline and both
    // windows in one colour, without darker overlaps at half alpha.
    juce::PathStrokeType (0.12f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (glyph, shape);
    const auto d = 0.16f * s;
    glyph.addEllipse (x + 0.275f * s - d / 2, y + 0.725f * s - d / 2, d, d);
    glyph.addEllipse (x + 0.5f * s - d / 2, y + 0.725f * s - d / 2, d, d);
    glyph.setUsingNonZeroWinding (true);
    return glyph;
}

void DefaultPresetItem::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItem (g, rowArea(), false, enabled, isItemHighlighted(), ticked, false,
                                        label, {}, nullptr, nullptr);
    const auto k = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = glyphArea (k);
    g.setColour (juce::Colour (glyphColour).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.fillPath (factoryGlyph (area.getX(), area.getY(), area.getWidth()));
}

void DefaultPresetItem::getIdealSize (int& width, int& height)
{
    auto& look = getLookAndFeel();
    look.getIdealPopupMenuItemSize (label, false, -1, width, height);
    juce::Font font = look.getPopupMenuFont();
    if (auto* halvekLook = dynamic_cast<LookAndFeel*> (&look))
    {
        font = halvekLook->strongFont (halvekLook->getPopupMenuFont().getHeight());
        width -= juce::roundToInt (halvekLook->textMargin * halvekLook->scale);
    }
    // With font height 16 and ascent 12 this adds 5.6 + 9.36, rounded to 15.
    width += juce::roundToInt (0.35f * font.getHeight() + 0.78f * font.getAscent());
}
} // namespace halvek::drums
