// Which mixer values an automation slot may be bound to: the kinds the audio thread knows how to
// apply, per scope.
#pragma once

#include "params/ids/MixerIds.h"

namespace halvek::drums
{
/** Buses: volume, pan, width, mute, solo, send. Pieces: volume, mute, send, pitch. Returns: volume,
    mute. The master: none. */
bool isAutomationTarget (const mixer::ParameterAddress& address);
} // namespace halvek::drums
