// Pointer handling and drawing of the drag source, hitbox, pill and spinner.
#include "skin/widgets/PointerWidgets.h"

#include "editor/look/KiruStyle.h"
#include "skin/widgets/SheetFrame.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Small components that turn presses into callbacks or show a state, independent of each other.
// The hitbox acts on the press, the pill on the release, and the drag source decides between drag
// and click from what happens in between. Each callback may be empty and is tested before it is
// called. The spinner has no timer; it moves only when its owner sets a new phase.
constexpr int dragStartDistance = 4;
constexpr float arcLength = 1.8849558f; // 108 degrees
const juce::Colour pillFill (0xeb141518), pillFillHover (0xf2242529);

// `preferredSize` and `paint` must use the same font, or the text would not fit the measured pill.
juce::Font pillFont()
{
    return kiru::style::displayFont (2, 11.0f, 0.0f);
}
} // namespace

DragSource::DragSource()
{
    // Needed here because `setClickable (false)` returns early on a new object and would leave the
    // cursor unset.
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void DragSource::setClickable (bool on)
{
    if (clickable == on)
        return;
    clickable = on;
    setMouseCursor (on ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::DraggingHandCursor);
}

void DragSource::mouseDown (const juce::MouseEvent&)
{
    // Cleared on the press and not on the release, because `mouseUp` still needs it to tell a drag
    // from a click.
    dragging = false;
}

void DragSource::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < dragStartDistance || ! onDragStart)
        return;
    // Set before the callback, so a `mouseDrag` that arrives while it runs cannot start a second
    // drag.
    dragging = true;
    onDragStart (*this);
}

void DragSource::mouseUp (const juce::MouseEvent& e)
{
    // Both tests are needed: without an `onDragStart` the flag stays false, and only the event
    // itself then shows that the pointer was dragged.
    if (clickable && ! dragging && ! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

Hitbox::Hitbox() = default;

void Hitbox::mouseDown (const juce::MouseEvent& e)
{
    // The parent is offered the press first; `onClick` runs only if it was not handed over.
    if (! handPopupPressToParent (*this, e) && onClick)
        onClick();
}

bool Hitbox::hitTest (int x, int y)
{
    if (! ellipse)
        return juce::Component::hitTest (x, y);
    const double rx = getWidth() / 2.0, ry = getHeight() / 2.0;
    // An empty area takes no clicks, and the division below needs radii above zero.
    if (rx <= 0.0 || ry <= 0.0)
        return false;
    // Measures from the pixel's centre in units of the radii. In a 40 by 20 ellipse, (0, 0) gives
    // about 1.85 and misses, while (0, 10) gives about 0.95 and hits.
    const double dx = (x + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

Pill::Pill (juce::String t, juce::Colour c) : text (std::move (t)), colour (c)
{
    setInterceptsMouseClicks (false, false);
}

void Pill::setOnClick (std::function<void()> callback)
{
    onClick = std::move (callback);
    // Tests the member, since `callback` has been moved from.
    setInterceptsMouseClicks (onClick != nullptr, false);
    setMouseCursor (onClick != nullptr ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

juce::Point<int> Pill::preferredSize() const
{
    const auto font = pillFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Leaves 8 at each side and 3 above and below. Text 52.3 wide in a font 13.2 high gives 69 by
    // 20.
    return { (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 16, (int) std::ceil (font.getHeight()) + 6 };
}

void Pill::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Pill::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void Pill::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void Pill::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const float corner = r.getHeight() * 0.5f;
    // `hovered` can still be true after the callback was removed, so both are checked.
    const bool lit = onClick != nullptr && hovered;
    g.setColour (lit ? pillFillHover : pillFill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (lit ? colour.brighter (0.35f) : colour);
    // Half a pixel inward keeps the whole stroke inside the bounds.
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                              std::max (r.getHeight() - 1.0f, 0.0f) },
                            corner, 1.0f);
    g.setFont (pillFont());
    g.drawText (text, r, juce::Justification::centred, false);
}

Spinner::Spinner()
{
    setInterceptsMouseClicks (false, false);
}

void Spinner::setPhase (float newPhase)
{
    if (phase == newPhase)
        return;
    phase = newPhase;
    repaint();
}

void Spinner::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (pillFill);
    g.fillEllipse (r);
    const float e = 0.24f * r.getWidth();
    const juce::Rectangle<float> ring (r.getX() + e, r.getY() + e, std::max (r.getWidth() - 2 * e, 0.0f),
                                       std::max (r.getHeight() - 2 * e, 0.0f));
    const float t = std::max (0.11f * r.getWidth(), 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (ring, t);
    // Angles run clockwise from the top, so phase 0.25 starts the arc at the right and ends it at
    // 198 degrees. A phase of 1.25 looks the same, so the owner need not wrap it.
    const float start = phase * juce::MathConstants<float>::twoPi;
    juce::Path arc;
    arc.addCentredArc (ring.getCentreX(), ring.getCentreY(), ring.getWidth() / 2.0f, ring.getHeight() / 2.0f, 0.0f, start,
                       start + arcLength, true);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.strokePath (arc, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace halvek::drums::skin
