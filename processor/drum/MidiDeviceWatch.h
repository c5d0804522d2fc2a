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

    // The process's lister: none until the standalone application installs its own, so that a
    // processor elsewhere (offline tools, tests) never asks the system for MIDI devices.
    static void setSystemLister (Lister systemLister);
    static juce::Array<juce::MidiDeviceInfo> systemDevices();

    Lister lister = [] { return systemDevices(); };
    std::function<void()> onChange;

private:
    juce::Array<juce::MidiDeviceInfo> devices;
    double lastMs = 0.0;
    bool known = false;
};
} // namespace halvek::drums
