// The polled MIDI device list.
#include "processor/drum/MidiDeviceWatch.h"

namespace halvek::drums
{
void MidiDeviceWatch::poll (double nowMs)
{
    if (known && nowMs - lastMs < periodMs)
        return;
    lastMs = nowMs;
    auto now = lister ? lister() : juce::Array<juce::MidiDeviceInfo>{};
    if (known && now == devices)
        return;
    const bool changed = known;
    devices = std::move (now);
    known = true;
    if (changed && onChange)
        onChange();
}
} // namespace halvek::drums
