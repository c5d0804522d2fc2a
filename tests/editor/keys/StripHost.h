// The keys strip in a plain window of its own, found by test ids and driven with pointer events
// through the window's peer, as a user's mouse would; snapshots at any scale.
#pragma once

#include "editor/keys/KeysStrip.h"
#include "editor/shell/TestId.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::testing
{
class StripHost : public juce::Component
{
public:
    StripHost (DrumProcessor& processor, int width, int height) : strip (processor)
    {
        setTestId (strip, "keys");
        addAndMakeVisible (strip);
        setBounds (0, 0, width, height);
        strip.setBounds (getLocalBounds());
        addToDesktop (0);
        setVisible (true);
    }
    ~StripHost() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        removeFromDesktop();
    }

    // The component under this host with the test id; throws when there is none.
    juce::Component& byTestId (const juce::String& id)
    {
        if (auto* found = find (*this, id))
            return *found;
        throw std::runtime_error ("no component " + id.toStdString());
    }

    // A point of a component, in this host's coordinates.
    juce::Point<float> at (juce::Component& c, juce::Point<float> local)
    {
        return getLocalPoint (&c, local);
    }
    // The centre of a key, `down` of the way from its top, in this host's coordinates.
    juce::Point<float> key (int note, float down = 0.5f)
    {
        auto& keyboard = dynamic_cast<juce::MidiKeyboardComponent&> (byTestId ("keys.keyboard"));
        const auto r = keyboard.getRectangleForKey (note);
        return at (keyboard, {r.getCentreX(), r.getY() + r.getHeight() * down});
    }

    void move (juce::Point<float> p) { send (p, juce::ModifierKeys()); }
    void press (juce::Point<float> p, bool right = false)
    {
        send (p, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier
                                           : juce::ModifierKeys::leftButtonModifier));
    }
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<float> p) { send (p, juce::ModifierKeys()); }
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }
    void clickOn (const juce::String& id) { click (at (byTestId (id), byTestId (id).getLocalBounds().getCentre().toFloat())); }

    juce::Image snapshot (float scale) { return createComponentSnapshot (getLocalBounds(), true, scale); }

    KeysStrip strip;

private:
    static juce::Component* find (juce::Component& c, const juce::String& id)
    {
        if (testId (c) == id)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = find (*child, id))
                return found;
        return nullptr;
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, time);
    }
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace halvek::drums::testing
