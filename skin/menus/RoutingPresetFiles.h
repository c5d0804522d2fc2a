// Routing presets as files: one ".routing" text per preset in the routing folder, holding the
// "outputs" text as it was when saved. Listing, comparison with the current routing, loading and
// writing. Message thread; failures change nothing, and a failed write says why.
#pragma once

#include "grooves/surface/RoutingPresets.h"

#include <vector>

namespace halvek::drums::skin
{
inline constexpr const char* routingExtension = ".routing";

juce::File routingPresetFile (const RoutingPresets& routing, const juce::String& name);
// The names of the preset files directly in the folder, in natural order ignoring case.
std::vector<juce::String> routingPresetNames (const juce::File& folder);
// Whether the preset's text equals the current routing, both trimmed; false without the hook.
bool routingPresetIsCurrent (const RoutingPresets& routing, const juce::String& name);
void loadRoutingPreset (const RoutingPresets& routing, const juce::String& name);
// Writes the current routing text to the file (UTF-8, no byte-order mark, LF line ends), replacing
// it in one step; a failure keeps the old file and answers "path: problem".
juce::Result writeRoutingFile (const RoutingPresets& routing, const juce::File& file);
// The file a save chooser's pick is written to: its extension replaced by ".routing".
juce::File routingSaveTarget (const juce::File& picked);

// "routing:<name>", "routingDefault" and "routingFolder"; false for any other id ("routingSave"
// needs a file chooser and is the view's).
bool runRoutingPresetCommand (const RoutingPresets& routing, const std::string& id);
} // namespace halvek::drums::skin
