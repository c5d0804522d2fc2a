// The dialog style record and the panel frame.
#include "editor/look/DialogLook.h"

namespace halvek
{
// Holds the single style record that dialogs share and supplies their default close-glyph position
// and panel frame. The record is a local static handed out by reference, so changing a hook
// affects the next read, while metrics already copied into a dialog stay as they were.
DialogLook& dialogLook()
{
    static DialogLook look;
    return look;
}

juce::Rectangle<int> closeButtonBounds (int width)
{
    if (const auto& hook = dialogLook().closeButtonBounds)
        return hook (width);
    return {width - 42, 12, 30, 30};
}

void paintPanelFrame (juce::Graphics& g, const juce::Component& component, juce::Colour fill, juce::Colour outline)
{
    // One unit divided by this scale is one screen pixel, and the lower bound keeps the divisions
    // finite. At scale 2 the outline is 1 unit wide and the inset is 0.5, half the stroke, which
    // keeps the line inside the panel's edge.
    const float s = juce::jmax (0.1f, juce::Component::getApproximateScaleFactorForComponent (&component));
    const auto local = component.getLocalBounds().toFloat();
    const auto snap = [&component] (juce::Point<float> p)
    {
        const auto global = component.localPointToGlobal (p);
        return component.getLocalPoint (nullptr, juce::Point<float> (std::round (global.x), std::round (global.y)));
    };
    const auto a = snap (local.getTopLeft()), b = snap (local.getBottomRight());
    auto r = juce::Rectangle<float> (a, b);
    r = {r.getX() + 1 / s, r.getY() + 1 / s, juce::jmax (0.0f, r.getWidth() - 2 / s),
         juce::jmax (0.0f, r.getHeight() - 2 / s)};
    g.setColour (fill);
    g.fillRoundedRectangle (r, 14.0f);
    g.setGradientFill (juce::ColourGradient (outline.withAlpha (0.6f), 0.0f, r.getY(), outline.withAlpha (0.22f), 0.0f,
                                             r.getBottom(), false));
    g.drawRoundedRectangle (r, 14.0f, 2.0f / s);
}
} // namespace halvek
