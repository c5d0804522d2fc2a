// The standalone program's audio settings card.
#include "product/standalone/AudioSetup.h"

#include "product/standalone/StandaloneRouting.h"

namespace halvek
{
// Translates the routing record into options for the audio settings card and opens that card over
// the program's device manager. The options are built anew for each opening, so plain fields such
// as the channel counts are a snapshot, while the values bound with referTo stay shared with the
// routing record.
AudioSettingsOptions standaloneAudioSettingsOptions()
{
    // Every card the program opens is its Audio/MIDI Setup.
    initAudioSettingsDefaults().title = "Audio/MIDI Setup";
    const auto& routing = standaloneRouting();
    AudioSettingsOptions options;
    options.inputChannels = routing.inputChannels;
    options.outputChannels = routing.outputChannels;
    options.acceptsMidi = routing.acceptsMidi;
    options.producesMidi = routing.producesMidi;
    options.offerMuteInput = routing.feedbackRisk;
    options.muteInput.referTo (routing.muteInput);
    options.minBufferSize = routing.minBufferSize;
    options.midiInputs.referTo (routing.midiInputs);
    options.routesMainOutputs = routing.multiOut;
    options.mainOutputs.referTo (routing.mainOutputs);
    options.midiInputSwitches = routing.midiInputSwitches;
    return options;
}

AudioSettingsCard* showStandaloneAudioSettings (juce::Component* host)
{
    auto* manager = standaloneRouting().deviceManager;
    // Checked before the options are built, so a refused call leaves the shared default title
    // untouched.
    if (host == nullptr || manager == nullptr)
        return nullptr;
    return showAudioSettings (host, *manager, standaloneAudioSettingsOptions());
}
} // namespace halvek
