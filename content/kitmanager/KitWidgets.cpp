// Painting and clicks of the Kit Manager's glyph, link, pill and tooltip box.
#include "content/kitmanager/KitWidgets.h"

#include "content/kitmanager/PageText.h"
#include "editor/look/ExternalArrow.h"

namespace kiru
{
namespace
{
// Curved joints and rounded ends, shared by the SVG paths and the icons built by hand.
const juce::PathStrokeType roundStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// An SVG path drawn from its design box into the box, centred with its aspect ratio kept.
void strokeDesign (juce::Graphics& g, juce::Path path, juce::Rectangle<float> design,
                   juce::Rectangle<float> box, float thickness)
{
    // The path came in by value, so the caller's stays as it was. Only the geometry is scaled; the
    // thickness applies afterwards, in the units of the target box. A 20 x 20 design in a 16 x 16
    // box shrinks by 0.8, while a 1.7 stroke stays 1.7.
    path.applyTransform (
        juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (design, box));
    g.strokePath (path, roundStroke (thickness));
}
} // namespace

//==================================================================================================
KiruContentPanel::Glyph::Glyph (const juce::String& name, int k) : juce::Button (name), kind (k)
{
    // The glyph paints no text, so its name is given to accessibility and to the tooltip.
    setTitle (name);
    setTooltip (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A click then leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
}

// Draws three dots on a rounded plate for moreKind and a cross for any other kind. Hovering and
// pressing look the same.
void KiruContentPanel::Glyph::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const auto c = b.getCentre();
    const bool active = highlighted || down;
    if (kind == moreKind)
    {
        // Inset by half a unit so that a line one unit wide, centred on this edge, covers 0 to 1
        // and is not cut off by the bounds.
        const juce::Rectangle<float> fill (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f,
                                           b.getHeight() - 1.0f);
        if (onPicture)
        {
            // Translucent white lets the picture underneath show through; the other branch uses
            // opaque greys.
            g.setColour (juce::Colours::white.withAlpha (active ? 0.22f : 0.12f));
            g.fillRoundedRectangle (fill, 6.0f);
            g.setColour (juce::Colours::white.withAlpha (active ? 0.45f : 0.3f));
            g.drawRoundedRectangle (b.reduced (0.75f), 6.0f, 1.0f);
            g.setColour (juce::Colours::white);
            // An ellipse is placed by its top left corner, so the radius is taken off: the middle
            // dot runs from c.x - 1.8 to c.x + 1.8.
            for (const float dx : {-6.5f, 0.0f, 6.5f})
                g.fillEllipse (c.x + dx - 1.8f, c.y - 1.8f, 3.6f, 3.6f);
        }
        else
        {
            g.setColour (juce::Colour (active ? 0xff2a2c30 : 0xff1f2023));
            g.fillRoundedRectangle (fill, 6.0f);
            g.setColour (juce::Colour (0xff34363b));
            g.drawRoundedRectangle (fill, 6.0f, 1.0f);
            g.setColour (juce::Colour (0xffc3cbd0));
            for (const float dx : {-6.0f, 0.0f, 6.0f})
                g.fillEllipse (c.x + dx - 1.6f, c.y - 1.6f, 3.2f, 3.2f);
        }
        return;
    }
    g.setColour (juce::Colour (active ? 0xfff3f5f6 : 0xffd2dce1));
    // The cross spans 4 to 16 of its 20 unit design, so in the 16 unit box it comes out 9.6 wide.
    strokeDesign (g, juce::Drawable::parseSVGPath ("M4 4l12 12M16 4L4 16"), {0.0f, 0.0f, 20.0f, 20.0f},
                  juce::Rectangle<float> (16.0f, 16.0f).withCentre (c), 1.7f);
}

//==================================================================================================
KiruContentPanel::Link::Link (const juce::String& text, juce::Colour normal, juce::Colour over)
    : juce::Button (text), normalColour (normal), overColour (over)
{
    setButtonText (text);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

int KiruContentPanel::Link::idealWidth() const
{
    // The 14 is the gap of 6 and the arrow of 8 that paintButton() adds, so the two have to change
    // together. An external text 80 wide gives 80 + 14 + 4 = 98.
    return juce::roundToInt (page::textWidth (getButtonText(), page::font (false, 14.5f)) +
                             (external ? 14.0f : 0.0f)) +
           4;
}

void KiruContentPanel::Link::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colour = highlighted || down ? overColour : normalColour;
    const auto f = page::font (false, 14.5f);
    g.setColour (colour);
    const auto bounds = getLocalBounds().toFloat();
    if (!external)
    {
        page::drawText (g, getButtonText(), f, bounds, juce::Justification::centred);
        return;
    }
    const float tw = page::textWidth (getButtonText(), f);
    // Centres text, gap and arrow as one group. In a width of 98 with a text of 80 the text starts
    // at 2 and the arrow takes 88 to 96.
    const float x0 = (bounds.getWidth() - tw - 6.0f - 8.0f) / 2.0f;
    page::drawText (g, getButtonText(), f, {x0, 0.0f, tw + 1.0f, bounds.getHeight()},
                    juce::Justification::centredLeft);
    halvek::drawExternalArrow (g, {x0 + tw + 6.0f, bounds.getHeight() / 2.0f - 4.0f, 8.0f, 8.0f});
}

//==================================================================================================
KiruContentPanel::Pill::Pill (const juce::String& text, float size) : juce::Button (text), fontSize (size)
{
    setButtonText (text);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

// Draws in the colour the caller has set. Everything is scaled from the width alone, so the box
// should be square.
void KiruContentPanel::Pill::drawIcon (juce::Graphics& g, int kind, juce::Rectangle<float> box)
{
    const float s = box.getWidth(), bx = box.getX(), by = box.getY();
    const auto stroke = roundStroke (0.11f * s);
    switch (kind)
    {
    case 0:
        return;
    case 1:
    {
        // Three separate strokes: the shaft, the arrowhead below it and the open tray at the
        // bottom. Starting a new sub-path keeps them from being joined.
        juce::Path p;
        p.startNewSubPath (bx + 0.5f * s, by);
        p.lineTo (bx + 0.5f * s, by + 0.62f * s);
        p.startNewSubPath (bx + 0.22f * s, by + 0.36f * s);
        p.lineTo (bx + 0.5f * s, by + 0.64f * s);
        p.lineTo (bx + 0.78f * s, by + 0.36f * s);
        p.startNewSubPath (bx + 0.08f * s, by + 0.72f * s);
        p.lineTo (bx + 0.08f * s, by + s);
        p.lineTo (bx + 0.92f * s, by + s);
        p.lineTo (bx + 0.92f * s, by + 0.72f * s);
        g.strokePath (p, stroke);
        return;
    }
    case 2:
        // Two bars set in equally from both sides: at a width of 10 they cover 1.2 to 4.2 and 5.8
        // to 8.8.
        g.fillRoundedRectangle (bx + 0.12f * s, by, 0.3f * s, s, 0.105f * s);
        g.fillRoundedRectangle (bx + s - 0.12f * s - 0.3f * s, by, 0.3f * s, s, 0.105f * s);
        return;
    case 4:
    {
        // The open outline of the rear sheet stops where the front one begins, so no line crosses
        // the full square added next.
        auto p = juce::Drawable::parseSVGPath (
            "M16 8V5.5A1.5 1.5 0 0014.5 4h-9A1.5 1.5 0 004 5.5v9A1.5 1.5 0 005.5 16H8");
        p.addRoundedRectangle (8.0f, 8.0f, 12.0f, 12.0f, 2.0f);
        strokeDesign (g, p, {4.0f, 4.0f, 16.0f, 16.0f}, box, 0.11f * s);
        return;
    }
    case 5:
        strokeDesign (g, juce::Drawable::parseSVGPath ("M4 9.5l3.5 3.5L14 5.5"), {2.0f, 2.0f, 14.0f, 14.0f},
                      box, 0.11f * s);
        return;
    case 6:
        strokeDesign (g, juce::Drawable::parseSVGPath ("M19.5 12A7.5 7.5 0 1 1 16.8 6.2M17.5 2.5v4h-4"),
                      {3.0f, 2.0f, 18.0f, 18.0f}, box, 0.11f * s);
        return;
    case 7:
        strokeDesign (
            g,
            juce::Drawable::parseSVGPath ("M3 7.5A1.5 1.5 0 014.5 6h4.2l2 2.2h8.8A1.5 1.5 0 0121 9.7v8.8a1.5 "
                                          "1.5 0 01-1.5 1.5h-15A1.5 1.5 0 013 18.5z"),
            {3.0f, 4.0f, 18.0f, 18.0f}, box, 0.11f * s);
        return;
    // Every kind without a case of its own, 3 among them, gets the triangle pointing right.
    default:
    {
        juce::Path p;
        p.addTriangle (bx + 0.15f * s, by + 0.05f * s, bx + 0.15f * s, by + 0.95f * s, bx + 0.95f * s,
                       by + 0.5f * s);
        g.fillPath (p);
        return;
    }
    }
}

void KiruContentPanel::Pill::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const bool enabled = isEnabled();
    // Half the outline's 1.5 thickness, so the stroke stays inside the bounds.
    const auto r = b.reduced (0.75f);
    g.setColour (!highlighted && !down ? juce::Colour (0xff111113)
                                       : juce::Colour (0xff1f2023).brighter (down ? 0.04f : 0.08f));
    g.fillRoundedRectangle (r, 8.0f);
    // The starting colour is the disabled one; a disabled pill shows no accent and no hover in its
    // outline.
    juce::Colour outline (0xff3a3d43);
    if (enabled)
        outline = accent ? juce::Colour (highlighted ? 0xfff0d79a : 0xffc9a04a)
                         : juce::Colour (0xff5d6066).brighter (highlighted ? 0.3f : 0.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 8.0f, 1.5f);

    const auto f = page::font (false, fontSize * 0.92f);
    const float tw = page::textWidth (getButtonText(), f);
    // Without an icon both the icon and the gap are zero, so the text alone is centred. With a
    // font size of 20, a text 60 wide and a pill 151 wide, the group is 19 + 12 + 60 = 91, the
    // icon starts at 30 and the text at 61.
    const float s = icon != 0 ? 0.95f * fontSize : 0.0f, gap = icon != 0 ? 0.6f * fontSize : 0.0f;
    float x = b.getX() + b.getWidth() / 2.0f - (tw + gap + s) / 2.0f;
    if (icon != 0)
    {
        // Has to be set before drawIcon(), which chooses no colour itself.
        g.setColour (juce::Colour (enabled ? 0xffc9a04a : 0xffa39a8a));
        drawIcon (g, icon, {x, b.getY() + b.getHeight() / 2.0f - s / 2.0f, s, s});
        x += s + gap;
    }
    g.setColour (juce::Colour (enabled ? 0xfff3f5f6 : 0xffa39a8a));
    page::drawText (g, getButtonText(), f, {x, b.getY(), tw + 2.0f, b.getHeight()},
                    juce::Justification::centredLeft);
}

//==================================================================================================
void KiruContentPanel::PathTip::place (juce::Rectangle<int> box, const juce::String& text,
                                       const juce::Font& font)
{
    setBounds (box);
    // The tip exists only for text that does not fit: in a box 200 wide a text of 240 gets the
    // tooltip, one of exactly 200 does not. Hidden, the component takes no mouse events from what
    // lies beneath it.
    const bool cut = text.isNotEmpty() && page::textWidth (text, font) > (float)box.getWidth();
    setTooltip (cut ? text : juce::String());
    setVisible (cut);
}
} // namespace kiru
