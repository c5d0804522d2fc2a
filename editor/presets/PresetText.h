// The product header's preset button text: short factory names, and, while the default preset is
// active and no kit is loaded, the display name of the kit's default preset for the kit the
// editor shows.
#pragma once

#include "editor/presets/PresetBarController.h"
#include "presets/PresetAccess.h"

namespace halvek::drums
{
// The header's two cached texts, both empty at construction.
struct PresetTextCache
{
    juce::String lastKit;
    juce::String lastDefaultText;
};

juce::String presetText (const PresetBarController& bar, bool hasLoadedKit, const PresetAccess& access,
                         const std::function<juce::String()>& kitToShow, PresetTextCache& cache);
} // namespace halvek::drums
