// The keys strip in a plain window of its own, found by test ids and driven with pointer events
// through the window's peer, as a user's mouse would; snapshots at any scale.
#pragma once

#include "editor/keys/KeysStrip.h"
#include "editor/shell/TestId.h"
#include "tests/editor/support/PeerMouse.h"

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
    juce::Component& byTestId (const juce::String& id) { return test::requireByTestId (*this, id); }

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

    void move (juce::Point<float> p) { mouse.move (p); }
    void press (juce::Point<float> p, bool right = false) { mouse.press (p, right); }
    void drag (juce::Point<float> p) { mouse.drag (p); }
    void release (juce::Point<float> p) { mouse.release (p); }
    void click (juce::Point<float> p) { mouse.click (p); }
    void clickOn (const juce::String& id) { click (at (byTestId (id), byTestId (id).getLocalBounds().getCentre().toFloat())); }

    juce::Image snapshot (float scale) { return createComponentSnapshot (getLocalBounds(), true, scale); }

    KeysStrip strip;

private:
    test::PeerMouse mouse{*this};
};
} // namespace halvek::drums::testing
