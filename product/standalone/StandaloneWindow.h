// The standalone application's main window: owns the holder, shows the processor's editor (or
// the status view when the processor has none), publishes the routing record (with the MIDI
// inputs the audio card lists), keeps the "midiInputs" policy over the ALSA inputs and the JACK
// MIDI input, and plays every output bus through the multi-output player when the processor has
// more than one (on JACK with as many ports as the routing needs); stays inside the screen's user
// area when its content changes size, and centred on the screen until the user moves it.
// Message thread.
#pragma once

#include "product/standalone/JackMidiInput.h"
#include "product/standalone/MultiOutPlayer.h"
#include "product/standalone/StandaloneHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
class HalvekStandaloneWindow : public DocumentWindow,
                               public Value::Listener,
                               private ChangeListener,
                               private Timer
{
public:
    // `makeContent` gives the window's content when the processor has no editor.
    HalvekStandaloneWindow (
        const String& title, Colour background, std::unique_ptr<HalvekStandaloneHolder> holder,
        std::function<std::unique_ptr<Component> (HalvekStandaloneHolder&)> makeContent = {});
    ~HalvekStandaloneWindow() override;

    HalvekStandaloneHolder& getHolder() { return *holder; }
    MultiOutPlayer* getMultiOutPlayer() { return player.get(); }
    halvek::JackMidiInput& getJackMidiInput() { return jackMidi; }

    // The MIDI inputs the policy covers: the ALSA inputs, then the JACK MIDI input while its port
    // is open.
    Array<MidiDeviceInfo> midiInputDevices();
    bool isMidiInputEnabled (const MidiDeviceInfo& device);
    void setMidiInputEnabled (const MidiDeviceInfo& device, bool enabled);

    void keepMidiInputs();
    void applyMidiPolicy();
    // Opens the JACK MIDI port where ALSA has no sequencer or the audio runs on JACK, and closes
    // it otherwise; the list of MIDI inputs changes with it. On the program's own JACK device the
    // port rides on the device's client, elsewhere on a client of its own.
    void updateJackMidi();

    void closeButtonPressed() override;
    void valueChanged (Value& value) override;

protected:
    void childBoundsChanged (Component* child) override;

private:
    void timerCallback() override;
    // The outputs follow the routing of the processor's buses: on JACK the device grows the ports
    // the routing plays on; another device's missing channels are named in a notice.
    void followRouting();
    void changeListenerCallback (ChangeBroadcaster*) override;
    // The content sets the window's size; a size that leaves part of the window, title bar
    // included, outside the screen's user area moves the window back inside.
    void keepInUserArea();
    // Centred in the display's work area (JUCE alone would centre it on the whole display).
    void centreInWorkArea();

    std::unique_ptr<HalvekStandaloneHolder> holder;
    std::unique_ptr<MultiOutPlayer> player;
    halvek::JackMidiInput jackMidi;
    StringArray unplacedBuses;             // named in the last notice of buses without a channel
    Array<MidiDeviceInfo> knownMidiInputs; // the device list watch (polled: JUCE 7 has no notification)
    bool watchingMidi = false;
    int polls = 0;
    static constexpr int jackRetryPolls = 10;
    bool listeningMidiPolicy = false, listeningMainOutputs = false;
    // Where the window was last centred (and kept on screen); a user's move leaves it.
    Point<int> centredAt{-1, -1};
};
} // namespace juce
