// The standalone program's "Audio/MIDI Setup": the audio settings card over the program's device
// manager, told what the routing record knows (the instrument's channels and MIDI, the input
// mute, the MIDI input policy with the program's own JACK input, the main pair's channels). The
// header's Settings card, the status view and a first start without a device open it. Message
// thread.
#pragma once

#include "settings/audio/AudioSettingsCard.h"

namespace halvek
{
// The options the routing record gives the card now.
AudioSettingsOptions standaloneAudioSettingsOptions();

// Opens the card over the host (its dialog layer when it has one); null when the host is null or
// the program has no device manager.
AudioSettingsCard* showStandaloneAudioSettings (juce::Component* host);
} // namespace halvek
