// Pointer events delivered through a window's peer, as the mouse delivers them (hit-testing,
// capture and drags included), each one 20 ms after the one before; points are in the window's
// coordinates. And a component found by test id that must be there.
#pragma once

#include "tests/editor/support/EditorChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

namespace halvek::test
{
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& w) : window (w) {}

    void move (juce::Point<float> p) { send (p, {}); }
    void press (juce::Point<float> p, bool right = false)
    {
        send (p, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
    }
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<float> p) { send (p, {}); }
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }
    // Keyboard modifiers (shift, ctrl, alt, command) held for the events that follow.
    void hold (juce::ModifierKeys keys) { held = keys.withoutMouseButtons(); }
    // One turn of the wheel at the point, in wheel units (one notch is 0.0390625 on most mice).
    void wheel (juce::Point<float> p, float deltaY)
    {
        time += 20;
        juce::ModifierKeys::currentModifiers = held;
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 20;
        mods = mods.withFlags (held.getRawFlags());
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::ModifierKeys held;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The component under the root with the test id; throws when there is none.
inline juce::Component& requireByTestId (juce::Component& root, const juce::String& id)
{
    if (auto* found = findByTestId (root, id))
        return *found;
    throw std::runtime_error ("no component " + id.toStdString());
}
} // namespace halvek::test
