// The close glyph.
#include "editor/look/GlyphCloseButton.h"

namespace halvek
{
// Draws an X in the largest centred square that fits the button, with hover and press adding a
// rounded wash and full opacity. It stays out of keyboard focus, so closing by mouse does not pull
// the focus from a text field first.
GlyphCloseButton::GlyphCloseButton() : juce::Button ("Close")
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void GlyphCloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool hot = highlighted || down;
    const float side = (float)juce::jmin (getWidth(), getHeight());
    const auto square = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
    if (hot)
    {
        g.setColour (glyphColour.withAlpha (down ? 0.2f : 0.14f));
        g.fillRoundedRectangle (square, 0.25f * side);
    }
    // The cross is 28% of the side and m centres it: a side of 100 gives s 28 and m 36.
    const float s = 0.28f * side, m = (side - s) / 2;
    const float l = square.getX(), t = square.getY();
    juce::Path cross;
    cross.startNewSubPath (l + m, t + m);
    cross.lineTo (l + m + s, t + m + s);
    cross.startNewSubPath (l + m + s, t + m);
    cross.lineTo (l + m, t + m + s);
    g.setColour (glyphColour.withAlpha (hot ? 1.0f : 0.62f));
    g.strokePath (cross, juce::PathStrokeType (side / 16, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace halvek
