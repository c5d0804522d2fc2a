// Reading and writing the "mix" description: target keys, the 1e-4 rounding, snapping values to
// their parameter ranges, and the setup objects in their fixed member order.
#pragma once

#include "mixer/mix/MixSettings.h"
#include "params/ids/MixerIds.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums::mixer
{
// The canonical key of a stored value; the same text as the parameter's mixer identifier.
std::string targetKey (const ParameterAddress& address);
// The same text written into `key` (its storage reused, so repeated reads allocate nothing once
// it is large enough).
void writeTargetKey (std::string& key, const ParameterAddress& address);

// x rounded to 1e-4, halves away from zero, in double precision.
double roundMixValue (double x);

// The value brought into the kind's range: its snapping function or interval, then the bounds.
float snapToSpec (const ParameterAddress& address, float value);

// Stores a per-setup value under its target key (switches as 1 or 0, others snapped); false and
// nothing stored for a setup-wide kind.
bool storeValue (std::map<std::string, float>& values, const ParameterAddress& address, float value);

// Stores a JSON number or boolean under a mixer identifier, rounded to 1e-4; anything that does
// not parse, or is not a number or boolean, is dropped.
void storeJsonValue (std::map<std::string, float>& values, const std::string& id, const juce::var& value);

MixSetup parseSetup (const juce::var& setup);
MixSettings readMix (const juce::var& description);
// Empty text gives empty settings; text that is not JSON gives empty settings too.
MixSettings readMixText (const juce::String& text);

juce::var mixJson (const MixSetup& setup);
juce::var writeMix (const MixSettings& settings);
// The description as the setting stores it: one line, at most 15 decimal places.
juce::String writeMixText (const MixSettings& settings);
} // namespace halvek::drums::mixer
