// The process-wide routing record of the standalone application, filled by the main window and
// read by the audio settings and the drum processor; and the channel-list text of "mainOutputs".
// Message thread.
#pragma once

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
};

StandaloneRouting& standaloneRouting();

// Splits at ",", skips blank tokens, reads each other token's leading digits as a number (none
// reads as 0) and sets that bit when it is >= 0.
juce::BigInteger parseChannelList (const juce::String& text);
} // namespace halvek
