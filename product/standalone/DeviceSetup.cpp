// Sample-rate pinning and the buffer-size floor.
#include "product/standalone/DeviceSetup.h"

#include <cstdio>

namespace halvek
{
juce::String pinSampleRate (juce::AudioDeviceManager& manager, double hz)
{
    if (!(hz > 0.0))
        return {};
    auto setup = manager.getAudioDeviceSetup();
    if (setup.sampleRate == hz)
        return {};
    setup.sampleRate = hz;
    const auto error = manager.setAudioDeviceSetup (setup, true);
    const double got = manager.getAudioDeviceSetup().sampleRate;
    if (error.isEmpty() && got == hz)
        return {};
    const auto line = juce::String::formatted ("halvek: could not pin audio sample rate to %.0f Hz (got %.0f Hz%s%s)",
                                               hz, got, error.isNotEmpty() ? ", " : "", error.toRawUTF8());
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
    return line;
}

int raisedBufferSize (int current, const juce::Array<int>& available, int minimum)
{
    if (minimum <= 0 || current >= minimum)
        return 0;
    for (const int size : available)
        if (size >= minimum)
            return size;
    return 0;
}

void raiseBufferSize (juce::AudioDeviceManager& manager, int minimum)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return;
    const int size = raisedBufferSize (device->getCurrentBufferSizeSamples(), device->getAvailableBufferSizes(), minimum);
    if (size <= 0)
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = size;
    manager.setAudioDeviceSetup (setup, true);
}
} // namespace halvek
