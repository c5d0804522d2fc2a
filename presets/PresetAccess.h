// How a product shows and finds its presets: the kit's own preset folder, the label of a kit's
// user folder, short factory names and the kit default's own row.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvek::drums
{
struct PresetAccess
{
    // A folder below a kit's preset folder that holds the kit's own presets; may be empty.
    juce::String kitSubfolder;
    // The label of a kit's user presets folder, from the kit name; may be empty.
    std::function<juce::String (const juce::String& kitName)> userFolderLabel;
    // A factory preset "Kit - Name" is shown as "Name".
    bool shortNames = false;
    // The kit's default preset gets its own menu row.
    bool markKitDefault = false;
};
} // namespace halvek::drums
