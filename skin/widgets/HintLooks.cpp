// Measuring and drawing the pill and sheet popups of skin controls.
#include "skin/widgets/HintLooks.h"

#include "editor/look/TextFit.h"
#include "skin/widgets/SheetFrame.h"

#include <cmath>

namespace halvek::drums::skin
{
// Builds looks as bundles of a gap, a margin and two functions, one that measures the popup and
// one that paints it. Those functions run after the builder has returned, so they hold copies of
// the style, font and colour and a shared pointer to the sheet. The pill's painter makes one
// outline here and uses it for shadow, fill and border, so the three always match.
juce::Path bubbleOutline (juce::Rectangle<float> body, float radius, float aw, float ah, HintSide side)
{
    const float x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    // A body of 60 by 18 with radius 12 gets 9, which makes its ends fully round.
    const float r = std::min (std::min (w, h) * 0.5f, radius);
    const float half = aw * 0.5f, cx = x + w / 2.0f, cy = y + h / 2.0f;
    juce::Path p;
    // The path runs clockwise from the top left. Each arrow's points must follow that direction,
    // as on the bottom edge, where they go from right to left; otherwise the outline would cross
    // itself.
    p.startNewSubPath (x + r, y);
    if (side == below)
    {
        p.lineTo (cx - half, y);
        p.lineTo (cx, y - ah);
        p.lineTo (cx + half, y);
    }
    p.lineTo (x + w - r, y);
    p.quadraticTo (x + w, y, x + w, y + r);
    if (side == left)
    {
        p.lineTo (x + w, cy - half);
        p.lineTo (x + w + ah, cy);
        p.lineTo (x + w, cy + half);
    }
    p.lineTo (x + w, y + h - r);
    p.quadraticTo (x + w, y + h, x + w - r, y + h);
    if (side == above)
    {
        p.lineTo (cx + half, y + h);
        p.lineTo (cx, y + h + ah);
        p.lineTo (cx - half, y + h);
    }
    p.lineTo (x + r, y + h);
    p.quadraticTo (x, y + h, x, y + h - r);
    if (side == right)
    {
        p.lineTo (x, cy + half);
        p.lineTo (x - ah, cy);
        p.lineTo (x, cy - half);
    }
    p.lineTo (x, y + r);
    p.quadraticTo (x, y, x + r, y);
    p.closeSubPath();
    return p;
}

HintLook pillHintLook (const ValuePopup& style, juce::Typeface::Ptr typeface, bool fader)
{
    const float textSize = fader ? style.faderTextSize : style.knobTextSize;
    const float padding = fader ? style.faderPadding : style.knobPadding;
    const juce::Font font = typeface != nullptr ? juce::Font (typeface).withHeight (textSize) : juce::Font (textSize);
    HintLook look;
    // The arrow sticks out of the body by its height, so that is added to the style's own gap.
    look.gap = style.arrowHeight + style.gap;
    // Room for what is drawn outside the body: the shadow or the arrow, whichever is larger, plus
    // the border. Offset 2, blur 6, arrow 5 and border 1 give 9.
    look.margin = std::max (style.shadowOffset + style.shadowBlur, style.arrowHeight) + style.borderWidth;
    // Only the last line counts for the width; an empty list measures as empty text. The padding
    // is added on both sides but only once to the height: text 30 wide at size 11, with padding 6
    // and minimum width 40, gives 42 by 17.
    look.measure = [font, padding, textSize, minWidth = style.minWidth] (const juce::StringArray& lines)
    {
        const auto last = lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
        const float w = textWidth (last, font);
        return juce::Point<int> ((int) std::ceil (std::max (w + 2.0f * padding, minWidth)),
                                 (int) std::ceil (padding + textSize));
    };
    look.paint = [style, font] (juce::Graphics& g, juce::Component&, juce::Rectangle<float> body, const juce::String& text,
                                HintSide side)
    {
        const auto outline = bubbleOutline (body, style.radius, style.arrowWidth, style.arrowHeight, side);
        {
            // The saved state keeps the shadow's shift from moving the fill, border and text drawn
            // after it.
            const juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (juce::AffineTransform::translation (0.0f, style.shadowOffset));
            // `DropShadow` needs a radius above zero, so a blur that rounds to 0 becomes 1.
            const int blur = std::max (1, (int) std::lrint (style.shadowBlur));
            juce::DropShadow (juce::Colour (style.shadow), blur, {}).drawForPath (g, outline);
        }
        g.setColour (juce::Colour (style.fill));
        g.fillPath (outline);
        g.setColour (juce::Colour (style.border));
        g.strokePath (outline, juce::PathStrokeType (style.borderWidth));
        g.setColour (juce::Colour (style.text));
        g.setFont (font);
        g.drawText (text, body, juce::Justification::centred, false);
    };
    return look;
}

HintLook sheetHintLook (std::shared_ptr<ScaledSheet> sheet, juce::Point<int> size, juce::Font font, juce::Colour colour)
{
    HintLook look;
    look.gap = 2.0f;
    look.margin = 0.0f;
    look.measure = [size] (const juce::StringArray&) { return size; };
    // The captured pointer keeps the sheet alive as long as this look. With a null sheet only the
    // text is drawn.
    look.paint = [sheet, font, colour] (juce::Graphics& g, juce::Component& popup, juce::Rectangle<float> body,
                                        const juce::String& text, HintSide)
    {
        if (sheet != nullptr)
            drawSheetFrame (*sheet, g, popup, 0, body, 1.0f, 0.0f);
        g.setColour (colour);
        g.setFont (font);
        // The height shrinks by the same 3 units as the top moves down, so the area still ends at
        // the body's bottom. Text too long for the fixed size ends in an ellipsis.
        const juce::Rectangle<int> area (juce::roundToInt (body.getX()), juce::roundToInt (body.getY()) + 3,
                                         juce::roundToInt (body.getWidth()),
                                         std::max (juce::roundToInt (body.getHeight()) - 3, 0));
        g.drawText (text, area, juce::Justification::centredTop, true);
    };
    return look;
}
} // namespace halvek::drums::skin
