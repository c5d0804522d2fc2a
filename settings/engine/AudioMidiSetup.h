// The "Audio/MIDI Setup..." action of the engine settings: how the program shows its audio and MIDI
// device page. The standalone program installs the page once at start-up; in a plug-in host nothing
// is installed and the settings offer no such action.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums
{
struct AudioMidiSetup
{
    // Whether the program has an audio device manager right now.
    std::function<bool()> available;
    // Shows the device page over the host; true when a page was shown.
    std::function<bool (juce::Component& host)> show;
};

// The process-wide record (message thread).
AudioMidiSetup& audioMidiSetup();
bool audioMidiSetupAvailable();

// Shows the device page over the host of the origin (the editor's dialog layer, where
// settings pages go); nothing when the origin is gone.
void openAudioMidiSetup (juce::Component* origin);
// Shows the device page over the host; false when the program has no device page.
bool showAudioMidiSetup (juce::Component* host);
} // namespace halvek::drums
