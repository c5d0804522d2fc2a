// The multi-output player.
#include "product/standalone/MultiOutPlayer.h"

#include "product/standalone/StandaloneRouting.h"

namespace juce
{
namespace
{
constexpr int midiReserve = 2048;
} // namespace

// The order matters here. addAudioCallback calls audioDeviceAboutToStart at once when a device is
// already open, so the main channels and the MIDI reserve have to be in place before it.
// openAllOutputs comes last and may reopen the device, which runs audioDeviceAboutToStart again
// with the wider channel set.
MultiOutPlayer::MultiOutPlayer (AudioProcessor& p, AudioDeviceManager& manager, const Value& outputs)
    : processor (p), deviceManager (manager)
{
    mainOutputs.referTo (outputs);
    mainOutputs.addListener (this);
    // Adding a listener does not call it, so this direct call fills mainFirst and mainSecond from
    // the current text.
    valueChanged (mainOutputs);
    // ensureSize counts bytes: 2048 * 3 reserves 6144, so that ordinary blocks do not make the
    // audio thread allocate.
    midi.ensureSize (midiReserve * 3);
    deviceManager.addChangeListener (this);
    deviceManager.addMidiInputDeviceCallback ({}, this);
    deviceManager.addAudioCallback (this);
    openAllOutputs();
}

MultiOutPlayer::~MultiOutPlayer()
{
    // The fade is carried out by the audio callback, so it has to run while the callback is still
    // registered. While prepared is false the callback returns before fade.apply, and there is
    // nothing to fade.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->isOpen() && prepared.load())
        fade.fadeOut (device->getCurrentSampleRate(), device->isPlaying());
    deviceManager.removeAudioCallback (this);
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    deviceManager.removeChangeListener (this);
    mainOutputs.removeListener (this);
}

void MultiOutPlayer::valueChanged (Value&)
{
    // With bits 2 and 3 set this stores 2 and 3. With bit 2 alone it stores 2 and -1, and the
    // callback folds the main pair into one channel. With no bit set both are -1 and the main pair
    // is not played. Bits after the second are ignored.
    const auto bits = halvek::parseChannelList (mainOutputs.toString());
    const int first = bits.findNextSetBit (0);
    const int second = first < 0 ? -1 : bits.findNextSetBit (first + 1);
    mainFirst.store (first);
    mainSecond.store (second);
}

void MultiOutPlayer::changeListenerCallback (ChangeBroadcaster*)
{
    openAllOutputs();
}

void MultiOutPlayer::openAllOutputs()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return;
    const int total = device->getOutputChannelNames().size();
    const auto active = device->getActiveOutputChannels();
    BigInteger all;
    all.setRange (0, total, true);
    // This return also ends a cycle: setAudioDeviceSetup makes the manager broadcast a change,
    // which comes back through changeListenerCallback and stops here once every output is active.
    if (active == all)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    // With the default flag left on, the manager would choose the output channels itself and
    // ignore the mask set below.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = all;
    deviceManager.setAudioDeviceSetup (setup, true);
}

// Stereo and mono buses are counted separately, so their places may overlap and are summed in the
// callback. For further buses of widths 2, 1, 2, 1 the first channels are 0, 0, 2 and 1. Widths
// come from the default layout, so a bus that is disabled at the moment keeps its place.
std::vector<MultiOutPlayer::BusPlace> MultiOutPlayer::busPlaces (AudioProcessor& p)
{
    std::vector<BusPlace> places;
    int monoSeen = 0, stereoSeen = 0;
    for (int b = 1; b < p.getBusCount (false); ++b)
    {
        auto* bus = p.getBus (false, b);
        // The layout the player gives every bus when the device starts.
        const int width = bus->getDefaultLayout().size();
        if (width == 1)
            places.push_back ({b, monoSeen++, 1});
        else if (width == 2)
            places.push_back ({b, 2 * stereoSeen++, 2});
    }
    return places;
}

// Counts channels from device output 0, not just the ones used. A main pair on 2 and 3 needs 4; a
// stereo bus in use at first channel 4 raises that to 4 + 2 = 6.
int MultiOutPlayer::channelsNeeded (const BigInteger& busesInUse) const
{
    const int second = mainSecond.load(), first = mainFirst.load();
    int needed = jmax (first, second) + 1;
    for (const auto& place : busPlaces (processor))
        if (busesInUse[place.bus])
            needed = jmax (needed, place.firstDeviceChannel + place.width);
    return needed;
}

StringArray MultiOutPlayer::busesWithoutChannels (const BigInteger& busesInUse, int deviceChannels) const
{
    StringArray names;
    // A stereo bus that fits only by half is listed too: at first channel 4 it ends at 6, which is
    // more than the 5 channels of such a device.
    for (const auto& place : busPlaces (processor))
        if (busesInUse[place.bus] && place.firstDeviceChannel + place.width > deviceChannels)
            names.add (processor.getBus (false, place.bus)->getName());
    return names;
}

void MultiOutPlayer::audioDeviceAboutToStart (AudioIODevice* device)
{
    fade.reset();
    const double rate = device->getCurrentSampleRate();
    const int block = device->getCurrentBufferSizeSamples();

    // The holder disabled every bus but the main ones when it made the processor.
    auto layout = processor.getBusesLayout();
    for (int b = 0; b < layout.outputBuses.size(); ++b)
        if (auto* bus = processor.getBus (false, b))
            layout.outputBuses.getReference (b) = bus->getDefaultLayout();
    // The layout is set before prepareToPlay and before the channel count is read below, because
    // enabling buses changes how many channels the processor renders.
    processor.setBusesLayout (layout);

    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // At least one channel is kept, since the callback reads channel 0 of the buffer for the main
    // pair without checking the count.
    const int wanted = jmax (1, processor.getTotalNumOutputChannels());
    if (wanted != channels || block != capacity)
    {
        channels = wanted;
        capacity = block;
        buffer.setSize (channels, capacity, false, true, false);
    }
    collector.reset (rate);

    const auto names = device->getOutputChannelNames();
    const auto active = device->getActiveOutputChannels();
    // The device passes buffers for its active channels only, packed together. With four outputs
    // of which 0, 2 and 3 are active, the map becomes 0, -1, 1, 2.
    deviceMap.assign ((size_t) names.size(), -1);
    for (int i = 0, next = 0; i < names.size(); ++i)
        if (active[i])
            deviceMap[(size_t) i] = next++;

    routes.clear();
    for (const auto& place : busPlaces (processor))
    {
        // The index counts the channels of the buses before this one. After a stereo main bus, the
        // first further stereo bus starts at 2, and at device channel 0 it gives the routes {2, 0}
        // and {3, 1}.
        const int first = processor.getBus (false, place.bus)->getChannelIndexInProcessBlockBuffer (0);
        for (int c = 0; c < place.width; ++c)
            routes.push_back ({first + c, place.firstDeviceChannel + c});
    }
    // Set last: a callback that reads true also sees the finished buffer, device map and routes.
    prepared.store (true);
}

void MultiOutPlayer::audioDeviceStopped()
{
    // Cleared first, so that a callback starting after this gives silence and does not enter a
    // released processor.
    prepared.store (false);
    processor.releaseResources();
}

void MultiOutPlayer::handleIncomingMidiMessage (MidiInput*, const MidiMessage& message)
{
    collector.addMessageToQueue (message);
}

void MultiOutPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                       int numOutputs, int n, const AudioIODeviceCallbackContext&)
{
    // Everything below adds to the outputs, and the early returns rely on this silence.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            FloatVectorOperations::clear (outputs[c], n);
    // A block longer than the prepared one stays silent, because the buffer would have to grow on
    // the audio thread.
    if (!prepared.load() || capacity < n)
        return;

    midi.clear();
    collector.removeNextBlockOfMessages (midi, n);
    // Within the capacity this only lays the channels out for n samples; nothing is allocated.
    buffer.setSize (channels, n, false, false, true);
    buffer.clear();

    {
        // The suspended flag is read under the same lock that covers processBlock, so the
        // processor cannot be suspended between the two.
        const ScopedLock lock (processor.getCallbackLock());
        if (processor.isSuspended())
            return;
        processor.processBlock (buffer, midi);
    }
    // A block the processor wrote nothing to (an instrument at rest) leaves the buffer marked
    // clear: the outputs, cleared above, are already what it holds.
    if (buffer.hasBeenCleared())
    {
        fade.apply (outputs, numOutputs, n);
        return;
    }

    const int mapped = (int) deviceMap.size();
    // Turns a device channel into its buffer, or null when the channel is -1, beyond the device or
    // not active. With the map 0, -1, 1, 2, channel 3 gives outputs[2] and channel 1 gives null.
    auto output = [&] (int deviceChannel) -> float*
    {
        if (deviceChannel < 0 || deviceChannel >= mapped)
            return nullptr;
        const int index = deviceMap[(size_t) deviceChannel];
        return index >= 0 && index < numOutputs ? outputs[index] : nullptr;
    };

    if (auto* first = output (mainFirst.load()))
    {
        if (auto* second = output (mainSecond.load()))
        {
            FloatVectorOperations::add (first, buffer.getReadPointer (0), n);
            // The index is 1 for two or more channels and 0 for a mono processor, which then plays
            // the same signal on both sides.
            FloatVectorOperations::add (second, buffer.getReadPointer (jmin (channels, 2) - 1), n);
        }
        else
        {
            // One usable channel gets the average of the pair: 0.8 on the left and 0.4 on the
            // right give 0.6.
            FloatVectorOperations::addWithMultiply (first, buffer.getReadPointer (0), 0.5f, n);
            if (channels > 1)
                FloatVectorOperations::addWithMultiply (first, buffer.getReadPointer (1), 0.5f, n);
        }
    }

    // Added rather than copied, since a route may share its device channel with the main pair or
    // with another bus.
    for (const auto& [source, deviceChannel] : routes)
        if (auto* out = output (deviceChannel); out != nullptr && source >= 0 && source < channels)
            FloatVectorOperations::add (out, buffer.getReadPointer (source), n);

    fade.apply (outputs, numOutputs, n);
}
} // namespace juce
