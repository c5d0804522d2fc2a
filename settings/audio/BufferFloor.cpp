// The buffer-size floor.
#include "settings/audio/BufferFloor.h"

namespace halvek
{
int raisedBufferSize (int current, const juce::Array<int>& available, int minimum)
{
    if (minimum <= 0 || current >= minimum)
        return 0;
    // The first match in the device's order wins: running at 32 with 16, 32, 64 and 128 available,
    // a floor of 64 gives 64.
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
    const int size =
        raisedBufferSize (device->getCurrentBufferSizeSamples(), device->getAvailableBufferSizes(), minimum);
    // Stopping at 0 spares a device that needs no change from having its setup applied again.
    if (size <= 0)
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = size;
    manager.setAudioDeviceSetup (setup, true);
}
} // namespace halvek
