// JUCE's audio and MIDI device selector for the standalone program's device, in a window of its
// own (device type ALSA or JACK, device, rate, buffer size, MIDI inputs). Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// Opens the window, or brings the open one to the front; does nothing outside the standalone
// program (no device manager). `owner` gives the window's background colour.
void openDeviceSettings (juce::Component& owner);
} // namespace halvek
