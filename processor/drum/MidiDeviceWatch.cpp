// The polled MIDI device list.
#include "processor/drum/MidiDeviceWatch.h"

#include "processor/drum/TickClock.h"

namespace halvek::drums
{
namespace
{
// Compares each answer of a lister with the last one kept, at most once a period. The default
// lister asks one process-wide function, built on first use, and yields an empty list while none
// is installed.
MidiDeviceWatch::Lister& installedLister()
{
    static MidiDeviceWatch::Lister lister;
    return lister;
}
} // namespace

void MidiDeviceWatch::setSystemLister (Lister systemLister)
{
    installedLister() = std::move (systemLister);
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceWatch::systemDevices()
{
    const auto& lister = installedLister();
    return lister ? lister() : juce::Array<juce::MidiDeviceInfo>{};
}

void MidiDeviceWatch::poll (double nowMs)
{
    if (known && !tickClock::due (lastMs, periodMs, nowMs))
        return;
    lastMs = nowMs;
    auto now = lister ? lister() : juce::Array<juce::MidiDeviceInfo>{};
    if (known && now == devices)
        return;
    // The first answer only fills the list. State is stored before the callback runs, so a poll
    // from inside it sees the new list.
    const bool changed = known;
    devices = std::move (now);
    known = true;
    if (changed && onChange)
        onChange();
}
} // namespace halvek::drums
