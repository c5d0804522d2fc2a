// Hosts the plug-in processor in the standalone application: the audio device manager, JUCE's
// processor player, the saved device and processor state, and the stop fade. Message thread,
// except the audio callback.
#pragma once

#include "product/standalone/StopFade.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class HalvekStandaloneHolder : private AudioIODeviceCallback, private Value::Listener
{
public:
    struct InOuts
    {
        short numIns = 0, numOuts = 0;
    };
    using Factory = std::function<std::unique_ptr<AudioProcessor>()>;

    // `settings` (not owned, may be null) holds "audioSetup", "shouldMuteInput" and "filterState".
    // The factory is called with the standalone wrapper type set; the non-main buses start
    // disabled and the processor is told 44100 Hz and 512 samples before any device exists.
    // `deviceTypes`, when given, replaces the system's device types (tests).
    HalvekStandaloneHolder (PropertySet* settings, Factory factory,
                            std::function<void (AudioDeviceManager&)> deviceTypes = {});
    ~HalvekStandaloneHolder() override;

    AudioProcessor* getProcessor() const { return processor.get(); }
    AudioDeviceManager& getDeviceManager() { return deviceManager; }
    PropertySet* getSettings() const { return settings; }
    Value& getMuteInputValue() { return shouldMuteInput; }
    Array<InOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop() const;

    // Re-initialises the device manager from the saved "audioSetup" (or the system defaults).
    void reloadAudioDeviceState (bool enableAudioInput);
    void saveAudioDeviceState();
    void savePluginState();
    void reloadPluginState();

    // Fades the output to silence (at most 130 ms), then detaches the processor from the player.
    void stopPlaying();
    void startPlaying();
    // Stops playing and leaves the device to another player of the processor: the device manager
    // then hands that player the device's own buffers (a second callback renders into a scratch
    // buffer that is added to the first's), and the idle player costs nothing a block.
    void handOverDevice();

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const String& message) override;
    void valueChanged (Value&) override;

    PropertySet* settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Value shouldMuteInput;
    std::atomic<bool> muteInput{false}; // the audio thread's copy of shouldMuteInput
    // Asked once of the processor: the callback never reads the processor, whose buses the message
    // thread may change while it runs.
    std::atomic<bool> feedbackRisk{false};
    halvek::StopFade fade;
};
} // namespace juce
