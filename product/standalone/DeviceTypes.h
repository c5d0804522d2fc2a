// The audio device types of the standalone application: JUCE's ALSA type, wrapped so that ALSA's
// messages go back to the application's handler after every scan (JUCE resets it to the default,
// which prints on the terminal), then the program's own JACK driver (JackAudio.h). Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace halvek
{
void addStandaloneDeviceTypes (juce::AudioDeviceManager& manager);
} // namespace halvek
