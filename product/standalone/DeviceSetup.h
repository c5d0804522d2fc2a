// Adjustments the standalone application makes to the open audio device: the sample rate given on
// the command line and the buffer-size floor. Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace halvek
{
// Asks the device for `hz` when it runs at another rate. When the device refuses or takes another
// rate, one line goes to standard error and is answered as well; otherwise the answer is empty.
// Nothing happens for hz <= 0.
juce::String pinSampleRate (juce::AudioDeviceManager& manager, double hz);

// The buffer size a device should be switched to so that it runs at least `minimum` samples: the
// first of `available` (in the device's order) that reaches it; 0 when the current size already
// does, when none does, or when minimum <= 0.
int raisedBufferSize (int current, const juce::Array<int>& available, int minimum);

// Applies raisedBufferSize to the open device (as the user's choice); an error is ignored.
void raiseBufferSize (juce::AudioDeviceManager& manager, int minimum);
} // namespace halvek
