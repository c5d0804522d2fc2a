// Adjustments the standalone application makes to the open audio device: the sample rate given on
// the command line, and the buffer-size floor it shares with the audio card. Message thread.
#pragma once

#include "settings/audio/BufferFloor.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace halvek
{
// Asks the device for `hz` when it runs at another rate. When the device refuses or takes another
// rate, one line goes to standard error and is answered as well; otherwise the answer is empty.
// Nothing happens for hz <= 0.
juce::String pinSampleRate (juce::AudioDeviceManager& manager, double hz);
} // namespace halvek
