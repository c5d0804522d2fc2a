// The state element of a preset captured from the state: "schemaVersion", the preset fields in
// "FIELDS" and the preset-flagged parameters in "PARAMS".
#pragma once

#include "core/state/State.h"

namespace halvek
{
// Holds the state's lock for the whole capture.
juce::ValueTree captureStateTree (const State& state);
} // namespace halvek
