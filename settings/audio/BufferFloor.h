// The buffer-size floor of the audio device: the standalone program keeps the device at 64 samples
// or more, and the audio card raises a device to the floor when it opens and whenever the device
// changes. Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace halvek
{
// The buffer size a device should be switched to so that it runs at least `minimum` samples: the
// first of `available` (in the device's order) that reaches it; 0 when the current size already
// does, when none does, or when minimum <= 0.
int raisedBufferSize (int current, const juce::Array<int>& available, int minimum);

// Applies raisedBufferSize to the open device (as the user's choice); an error is ignored.
void raiseBufferSize (juce::AudioDeviceManager& manager, int minimum);
} // namespace halvek
