// A kit's first factory preset and the name a listed preset is shown by.
#pragma once

#include "presets/PresetAccess.h"
#include "presets/PresetId.h"

#include <vector>

namespace halvek::drums
{
// The id of the first factory row whose folder below its source equals the kit's preset folder
// (the kit's folder name, then "/" and the access record's sub-folder when set); kind 1 with an
// empty path when there is none.
PresetId firstKitPreset (const std::vector<PresetInfo>& rows, const PresetAccess& access,
                         const juce::String& kitFolder);

// With short names, a factory row's name holding " - " is shown by what follows the first " - ",
// trimmed; every other name unchanged.
juce::String presetDisplayName (const juce::String& name, const PresetInfo& row, const PresetAccess& access);
} // namespace halvek::drums
