// The preset record of one state slot: which preset the slot came from and what the state looked
// like right after it was loaded or saved (for the modified mark).
#pragma once

#include "presets/PresetId.h"

#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
struct PresetSlot
{
    enum Origin : int
    {
        none = 0,
        user = 1,
        factory = 2,
        orphan = 3, // a user preset whose file is gone
        defaults = 4,
    };

    PresetId id;
    juce::String name;
    int origin = none;
    juce::ValueTree saved; // the captured state element; invalid when there is none
    juce::Array<juce::var> savedSnapshots;
};
} // namespace halvek
