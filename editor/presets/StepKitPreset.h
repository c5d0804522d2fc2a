// Stepping through the playing kit's presets from the header's previous and next buttons.
#pragma once

#include "editor/presets/KitPresetMenu.h"

namespace halvek::drums
{
// Loads the preset `direction` (-1 or +1) places from the active one among the playing kit's
// presets, wrapping at the ends; from a preset outside that list, the first (next) or the last
// (previous). A failed load is reported as "preset-load". Then the bar's onChange runs. Nothing is
// loaded when the kit has no presets.
void stepKitPreset (KitPresetMenuHost& host, PresetBarController& bar, int direction);
} // namespace halvek::drums
