// The process-wide routing record of the standalone application, filled by the main window and
// read by the audio settings and the drum processor; and the channel-list text of "mainOutputs".
// Message thread.
#pragma once

#include "settings/audio/AudioSettingsOptions.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
struct StandaloneRouting
{
    juce::AudioDeviceManager* deviceManager = nullptr; // null while no window exists
    juce::Value muteInput;
    int inputChannels = 0;
    int outputChannels = 0;
    bool producesMidi = false;
    bool acceptsMidi = false;
    bool feedbackRisk = false;
    int minBufferSize = 0;
    juce::Value midiInputs{juce::var ("all")};
    bool multiOut = false;
    juce::Value mainOutputs{juce::var ("0,1")};
    // The MIDI inputs the "midiInputs" policy covers (the ALSA inputs and the program's JACK
    // input), switched as the main window switches them; empty while no window exists.
    MidiInputSwitches midiInputSwitches;
};

StandaloneRouting& standaloneRouting();

// The channels of a "mainOutputs" text, read as the audio card reads it (channelsFromText).
juce::BigInteger parseChannelList (const juce::String& text);
} // namespace halvek
