// The header button base and the chevron button.
#include "editor/bars/HeaderButtons.h"

namespace halvek
{
// Changes how a JUCE button takes input and draws one variant as a chevron. mouseDown decides
// whether a press counts and records it in swallowedPress, which mouseDrag and mouseUp consult so
// that the base class sees either the whole gesture or none of it. Keys and the accessibility
// press action skip the mouse path and go through triggerClick. DirectionButton adds only drawing:
// paintButton strokes the path and thickness that chevron works out.
Button::Button (const juce::String& name) : juce::Button (name)
{
    setMouseClickGrabsKeyboardFocus (false);
}

void Button::mouseDown (const juce::MouseEvent& e)
{
    // JUCE maps command to control outside macOS, so there control alone meets both tests.
    if (e.mods.isCtrlDown() && e.mods.isCommandDown())
    {
        swallowedPress = true;
        return;
    }
    swallowedPress = false;
    juce::Button::mouseDown (e);
}

void Button::mouseDrag (const juce::MouseEvent& e)
{
    if (! swallowedPress)
        juce::Button::mouseDrag (e);
}

void Button::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so the next press starts fresh.
    if (std::exchange (swallowedPress, false))
        return;
    juce::Button::mouseUp (e);
}

bool Button::keyPressed (const juce::KeyPress& key)
{
    // A disabled button answers false, which lets the key travel on to its parent.
    if (isEnabled() && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Button::createAccessibilityHandler()
{
    // The "toggleable" property lets a button whose toggle state is set from outside, not by its
    // own click, still be announced as a toggle.
    const auto role = getClickingTogglesState() || getProperties().contains ("toggleable") ? juce::AccessibilityRole::toggleButton
                                                                                           : juce::AccessibilityRole::button;
    return std::make_unique<juce::AccessibilityHandler> (
        *this, role,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { triggerClick(); }));
}

juce::Path DirectionButton::chevron (int direction, juce::Rectangle<float> bounds, float& thickness)
{
    const bool vertical = direction == up || direction == down;
    const float insetX = (vertical ? 0.26f : 0.3f) * bounds.getWidth();
    const float insetY = (vertical ? 0.3f : 0.26f) * bounds.getHeight();
    auto box = bounds.reduced (insetX, insetY);
    if (box.getWidth() < 0.0f || box.getHeight() < 0.0f)
        box = box.withSize (juce::jmax (0.0f, box.getWidth()), juce::jmax (0.0f, box.getHeight()));
    // Keeps a vertical chevron at most half as high as it is wide. For up in a 100 by 100 box the
    // insets leave 48 by 40, this cuts it to 48 by 24, and the thickness becomes half of 12, so 6.
    if (vertical)
        box = box.withSizeKeepingCentre (box.getWidth(), juce::jmin (0.5f * box.getWidth(), box.getHeight()));
    const auto c = box.getCentre();
    const float hx = box.getWidth() * 0.5f, hy = box.getHeight() * 0.5f;
    thickness = juce::jmax (0.5f * juce::jmin (hx, hy), 1.8f);
    juce::Path path;
    const auto line = [&path] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> d)
    {
        path.startNewSubPath (a);
        path.lineTo (b);
        path.lineTo (d);
    };
    switch (direction)
    {
        case left: line ({c.x + hx, c.y - hy}, {c.x - hx, c.y}, {c.x + hx, c.y + hy}); break;
        case right: line ({c.x - hx, c.y - hy}, {c.x + hx, c.y}, {c.x - hx, c.y + hy}); break;
        case up: line ({c.x - hx, c.y + hy}, {c.x, c.y - hy}, {c.x + hx, c.y + hy}); break;
        case down: line ({c.x - hx, c.y - hy}, {c.x, c.y + hy}, {c.x + hx, c.y - hy}); break;
        default: break;
    }
    return path;
}

void DirectionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    float thickness = 1.8f;
    const auto path = chevron (direction, getLocalBounds().toFloat(), thickness);
    auto colour = juce::Colour (0xffe6e6e6);
    // Disabled wins over pressed, and pressed over hovered.
    if (! isEnabled())
        colour = colour.withAlpha (0.3f);
    else if (down)
        colour = colour.darker (0.25f);
    else if (highlighted)
        colour = colour.brighter (0.2f);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace halvek
