// Where the standalone application keeps its ".settings" file, and the one-time move of a file
// left at the old place (directly in the user's config folder).
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
// applicationName "Kiru Vazez", suffix ".settings", folder "Halvek/Kiru Vazez", JUCE's defaults
// otherwise (3000 ms save delay, XML).
juce::PropertiesFile::Options standaloneSettingsOptions();
// $XDG_CONFIG_HOME/Halvek/Kiru Vazez/Kiru Vazez.settings.
juce::File standaloneSettingsFile();
// $XDG_CONFIG_HOME/Kiru Vazez.settings.
juce::File oldStandaloneSettingsFile();

// Moves `from` to `to` when `from` is a file and nothing exists at `to`: creates the folder,
// copies, and deletes `from` only when the copy succeeded. True when the file was moved.
bool moveOldSettingsFile (const juce::File& from, const juce::File& to);
} // namespace halvek
