// What the audio settings card is told when it opens: the instrument's main bus channel counts
// and MIDI abilities, the shared values it edits (input mute, the MIDI input policy, the channels
// of the main pair), the buffer-size floor, which MIDI inputs it lists, and how it is arranged.
// The arrangement, title and layout numbers come from one process-wide record. Message thread.
#pragma once

#include "settings/card/CardDescription.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace halvek
{
// The MIDI inputs the card lists and how one is switched. Left empty, the card lists the system's
// inputs and switches them in the device manager; the standalone program adds its own JACK input.
struct MidiInputSwitches
{
    std::function<juce::Array<juce::MidiDeviceInfo>()> devices;
    std::function<bool (const juce::MidiDeviceInfo&)> isEnabled;
    std::function<void (const juce::MidiDeviceInfo&, bool)> setEnabled;
};

// The process-wide record every card's title, arrangement and layout numbers are copied from.
struct AudioSettingsDefaults
{
    juce::String title;
    bool twoColumns = false;
    bool oneColumn = false; // wins over twoColumns
    float channelsHeight = 120.0f;
    float channelsWidth = 330.0f;
    SettingsCardMetrics metrics;
};

// The record, built on first use: "Audio settings", three columns, channel lists 330 wide and
// 120 high, and the audio card's layout numbers.
AudioSettingsDefaults& initAudioSettingsDefaults();
// The audio card's own layout numbers (stacked labels, one tip line, narrow columns).
SettingsCardMetrics audioCardMetrics();

struct AudioSettingsOptions
{
    // The last six fields come from the process-wide record as it is now.
    AudioSettingsOptions();

    int inputChannels = 2;  // 0 hides the input device, the input channels and the meter
    int outputChannels = 2; // 0 hides the output device and the output channels
    bool acceptsMidi = false;
    bool producesMidi = false;
    bool offerMuteInput = false;
    juce::Value muteInput;          // true mutes the audio input
    int minBufferSize = 0;          // smallest buffer offered; the device is raised to it
    juce::Value midiInputs;         // "none", "chosen" or "all"; empty: no policy is kept
    bool routesMainOutputs = false; // the Outputs list edits mainOutputs, not the device
    juce::Value mainOutputs;        // device output channels of the main pair, as "0,1"
    juce::String title;
    bool twoColumns = false;
    bool oneColumn = false;
    float channelsHeight = 120.0f;
    float channelsWidth = 330.0f;
    SettingsCardMetrics metrics;
    MidiInputSwitches midiInputSwitches;
};
} // namespace halvek
