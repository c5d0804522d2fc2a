// Rules for the names users type for their presets: cleaning, refusals with the words shown to the
// user, the file a name is saved to, and the names imported files get.
#pragma once

#include "presets/PresetDescription.h"

namespace halvek
{
// Spaces trimmed at both ends, leading dots and trailing dots or spaces dropped.
juce::String cleanPresetName (const juce::String& text);

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 in any case, alone or before a ".".
bool isReservedPresetName (const juce::String& cleanedName);

// Empty, control characters, reserved device names and file names of 256 UTF-8 bytes or more are
// refused with the message shown to the user.
juce::Result validatePresetName (const PresetSpec& spec, const juce::String& typedName,
                                 const juce::String& folder);

// The file a typed name is saved to in folder (below the user presets folder), joined as text.
// Empty when the folder names no file inside the user presets folder.
juce::File presetFileForName (const PresetSpec& spec, const juce::String& typedName,
                              const juce::String& folder);

// The user id path of a file below the user presets folder ("/" between parts, extension removed
// ignoring case); empty outside it.
juce::String userPresetIdFor (const PresetSpec& spec, const juce::File& file);

// A file-safe base name for an imported or exported file: decoded, cleaned, control characters
// removed; "Preset" when nothing is left; " Preset" appended to a reserved name.
juce::String importedPresetBaseName (const juce::String& text);

// A kit name as a folder name: ? * < > | : / \ and the double quotation mark become "_".
juce::String kitFolderKey (const juce::String& kitName);
} // namespace halvek
