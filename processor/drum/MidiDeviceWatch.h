// Notices changes of the list of MIDI input devices by asking for the list every 1.5 s on the
// tick (JUCE 7 has no device-list notification). Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace halvek::drums
{
class MidiDeviceWatch
{
public:
    using Lister = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    static constexpr double periodMs = 1500.0;

    // Asks the lister when `periodMs` passed since the last question; the first answer is the
    // starting list, a later answer that differs from the one before calls `onChange`.
    void poll (double nowMs);

    Lister lister = [] { return juce::MidiInput::getAvailableDevices(); };
    std::function<void()> onChange;

private:
    juce::Array<juce::MidiDeviceInfo> devices;
    double lastMs = 0.0;
    bool known = false;
};
} // namespace halvek::drums
