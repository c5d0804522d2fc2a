// The standalone holder.
#include "product/standalone/StandaloneHolder.h"

namespace juce
{
// The processor is made before the device is opened, because reloadAudioDeviceState asks for as
// many channels as its main buses have. The callbacks are registered early, but the player has no
// processor until startPlaying, so the saved state is restored before the first block is rendered.
HalvekStandaloneHolder::HalvekStandaloneHolder (PropertySet* s, Factory factory,
                                                std::function<void (AudioDeviceManager&)> deviceTypes)
    : settings (s)
{
    shouldMuteInput.setValue (false);
    shouldMuteInput.addListener (this);
    if (deviceTypes)
        deviceTypes (deviceManager);

    // The AudioProcessor constructor picks this type up, so it is set just before the factory runs
    // and put back right after, so that processors made later are not marked standalone.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor = factory ? factory() : nullptr;
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    if (processor != nullptr)
    {
        processor->disableNonMainBuses();
        processor->setRateAndBufferSizeDetails (44100.0, 512);
    }
    // Taken after the non-main buses are disabled, so only the main buses count here. The stored
    // answer does not follow later bus changes.
    feedbackRisk.store (processorHasPotentialFeedbackLoop());

    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (true);
    reloadPluginState();
    startPlaying();
}

HalvekStandaloneHolder::~HalvekStandaloneHolder()
{
    // Fading needs the device callback, so this comes before the callback is removed. The
    // processor's own state is not stored here: savePluginState has to be called while the holder
    // still exists.
    stopPlaying();
    // The device is stopped, and its last callback has returned, before the processor goes:
    // removing the callback waits for one that runs, and closing the device ends its thread.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    saveAudioDeviceState();
    deviceManager.closeAudioDevice();
    processor = nullptr;
    shouldMuteInput.removeListener (this);
}

void HalvekStandaloneHolder::valueChanged (Value&)
{
    muteInput.store ((bool) shouldMuteInput.getValue());
}

bool HalvekStandaloneHolder::processorHasPotentialFeedbackLoop() const
{
    return processor != nullptr && processor->getTotalNumInputChannels() > 0 && processor->getTotalNumOutputChannels() > 0;
}

void HalvekStandaloneHolder::reloadAudioDeviceState (bool enableAudioInput)
{
    std::unique_ptr<XmlElement> saved;
    if (settings != nullptr)
    {
        saved = settings->getXmlValue ("audioSetup");
        // A settings object without this key mutes the input; with no settings at all the
        // constructor's false stands.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
        // Value listeners are called later, from the message loop. The copy is stored here so that
        // the device opened below starts with the right mute state.
        muteInput.store ((bool) shouldMuteInput.getValue());
    }

    int ins = 0, outs = 0;
    // An entry in channelConfiguration overrides the buses. Otherwise the main buses' default
    // widths count: an instrument with no input bus and a stereo output asks for 0 and 2.
    if (!channelConfiguration.isEmpty())
    {
        ins = channelConfiguration[0].numIns;
        outs = channelConfiguration[0].numOuts;
    }
    else if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            ins = bus->getDefaultLayout().size();
        if (auto* bus = processor->getBus (false, 0))
            outs = bus->getDefaultLayout().size();
        // A MIDI effect without audio outputs still asks for one channel, so that a device opens
        // and its callback drives the processor.
        if (outs == 0 && processor->isMidiEffect())
            outs = 1;
    }
    // The last argument lets the manager fall back to a default device when the saved one cannot
    // be opened.
    deviceManager.initialise (enableAudioInput ? ins : 0, outs, saved.get(), true);
}

void HalvekStandaloneHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    // The XML is null while no device setup was explicitly chosen; reading the key back then
    // yields no XML and the manager starts from its defaults.
    const auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void HalvekStandaloneHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

void HalvekStandaloneHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    MemoryBlock data;
    // When the text does not decode or holds no bytes, the processor keeps the state it was
    // created with.
    if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void HalvekStandaloneHolder::startPlaying()
{
    // stopPlaying uses this same fade, so it is reset before the player gets the processor back.
    fade.reset();
    player.setProcessor (processor.get());
}

void HalvekStandaloneHolder::stopPlaying()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // The processor is detached only after the fade, as the fade needs blocks that are still being
    // played. Without a device it is told a rate of 0 and that nothing plays.
    fade.fadeOut (device != nullptr ? device->getCurrentSampleRate() : 0.0, device != nullptr && device->isPlaying());
    player.setProcessor (nullptr);
}

void HalvekStandaloneHolder::handOverDevice()
{
    // This comes first because the fade runs in the callback removed below. startPlaying alone
    // does not undo the hand-over: it registers neither callback again.
    stopPlaying();
    // Its MIDI would otherwise pile up in the idle player's collector, which only a callback empties.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
}

void HalvekStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                               float* const* outputs, int numOutputs,
                                                               int numSamples,
                                                               const AudioIODeviceCallbackContext& context)
{
    // Muted live input reaches the processor as no input at all.
    const bool mute =
        muteInput.load (std::memory_order_relaxed) && feedbackRisk.load (std::memory_order_relaxed);
    player.audioDeviceIOCallbackWithContext (mute ? nullptr : inputs, mute ? 0 : numInputs, outputs, numOutputs,
                                             numSamples, context);
    // Applied after the player has rendered, so the fade acts on the finished block.
    fade.apply (outputs, numOutputs, numSamples);
}

void HalvekStandaloneHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Only the holder is registered with the device manager, so the player learns the sample rate
    // and block size through this call.
    player.audioDeviceAboutToStart (device);
}

void HalvekStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

void HalvekStandaloneHolder::audioDeviceError (const String& message)
{
    player.audioDeviceError (message);
}
} // namespace juce
