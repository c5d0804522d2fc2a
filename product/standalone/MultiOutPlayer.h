// Plays every output bus of the processor on the device: renders the processor itself and routes
// the main pair to the "mainOutputs" channels and each further stereo or mono bus to device
// outputs counted from the first. Audio thread for the callback, message thread otherwise.
#pragma once

#include "product/standalone/StopFade.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <utility>
#include <vector>

namespace juce
{
class MultiOutPlayer : public AudioIODeviceCallback,
                       public MidiInputCallback,
                       public ChangeListener,
                       public Value::Listener
{
public:
    MultiOutPlayer (AudioProcessor& processor, AudioDeviceManager& deviceManager, const Value& mainOutputs);
    ~MultiOutPlayer() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (MidiInput* source, const MidiMessage& message) override;
    void handlePartialSysexMessage (MidiInput*, const uint8*, int, double) override {}
    void changeListenerCallback (ChangeBroadcaster*) override;
    void valueChanged (Value&) override;

    // Where a further output bus plays: its first device output channel and its width (1 or 2).
    struct BusPlace
    {
        int bus = 0;
        int firstDeviceChannel = 0;
        int width = 0;
    };
    // The places of the buses after the first, in bus order: the stereo buses on device outputs
    // from the first, pair by pair, the mono buses one by one from the first as well; buses of other
    // widths have none.
    static std::vector<BusPlace> busPlaces (AudioProcessor& processor);
    // The device output channels the buses in use need (the main pair on its "mainOutputs" channels).
    int channelsNeeded (const BigInteger& busesInUse) const;
    // The buses in use, after the first, whose channels the device does not have.
    StringArray busesWithoutChannels (const BigInteger& busesInUse, int deviceChannels) const;
    // Makes every output channel of the device active, opening it again when they differ.
    void openAllOutputs();

    // What the callback uses, for inspection: device output channels of the main pair, and the
    // {processor channel, device output} routes of the further buses.
    int mainFirstChannel() const { return mainFirst.load(); }
    int mainSecondChannel() const { return mainSecond.load(); }
    const std::vector<std::pair<int, int>>& busRoutes() const { return routes; }

private:
    AudioProcessor& processor;
    halvek::StopFade fade;
    AudioDeviceManager& deviceManager;
    Value mainOutputs;
    MidiMessageCollector collector;
    int channels = 0, capacity = 0;
    AudioBuffer<float> buffer;
    MidiBuffer midi;
    std::vector<int> deviceMap;
    std::vector<std::pair<int, int>> routes;
    std::atomic<int> mainFirst{0}, mainSecond{1};
    std::atomic<bool> prepared{false};
};
} // namespace juce
