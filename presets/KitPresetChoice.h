// How presets and kits are kept consistent: the folder a kit's presets live in, whether a listed
// preset belongs to another kit, which listed preset a stored reference still names, the kit's
// start preset, and the "variants" text a preset carries. Message thread, except variantsIn and
// scanFactoryVariants, which touch nothing but their arguments.
#pragma once

#include "presets/PresetAccess.h"
#include "presets/PresetFile.h"
#include "presets/PresetId.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvek
{
class PresetManager;
}

namespace halvek::drums
{
// (factory preset name, variants text), in list order.
using PresetVariants = std::vector<std::pair<juce::String, std::string>>;
// Kit preset folder to the variants of its factory presets.
using FactoryVariantMap = std::map<juce::String, PresetVariants>;

// The kit's name with each of ? * " < > | : / \ replaced by "_".
juce::String kitFolderName (const juce::String& kitName);

// The kit's folder name, then "/" and the access record's sub-folder when it has one.
juce::String kitPresetFolder (const juce::String& kitName, const PresetAccess& access);

// The folder of a factory row below its source ("Factory/Kit A" gives "Kit A"); empty at the
// source's top level.
juce::String folderBelowSource (const PresetInfo& row);

// The row's top folder is not empty and differs from the kit's folder name.
bool belongsToOtherKit (const PresetInfo& row, const juce::String& kitName);

// The row with the same kind and path; null when none.
const PresetInfo* findListed (const std::vector<PresetInfo>& rows, const PresetId& id);

// The reference ("factory:..."/"user:...") when a row of the list has it and that row does not
// belong to another kit; else the empty id.
PresetId kitPresetIdIn (const std::vector<PresetInfo>& rows, const juce::String& kitName,
                        const juce::String& reference);

// The first factory row in the kit's preset folder named `startPreset` or ending in " - " and
// it; the empty id when the start preset is empty or no row matches.
PresetId startPresetIdIn (const std::vector<PresetInfo>& rows, const PresetAccess& access,
                          const juce::String& kitName, const juce::String& startPreset);

// No value unless the read succeeded; else the "variants" attribute of the state's "FIELDS"
// (empty when absent).
std::optional<std::string> variantsIn (const PresetReadResult& read);

// Reads a listed or named preset without applying it: a user file through the file reader, a
// factory entry from its embedded text (an unknown entry reads as status 3).
PresetReadResult readPreset (const PresetManager& presets, const PresetId& id);

// One factory preset to scan: its kit key (the folder label after the first "/"), its name and
// embedded text.
struct FactoryScanEntry
{
    juce::String kitKey;
    juce::String name;
    const char* data = nullptr;
    std::size_t size = 0;
};

// The scan entries of every factory row the manager resolves to embedded text, in list order.
std::vector<FactoryScanEntry> factoryScanEntries (const PresetManager& presets);

// Reads every entry as the manager would and keeps (name, variants) of those that read and carry
// a "variants" text, per kit key in scan order. Any thread: reads only its arguments.
FactoryVariantMap scanFactoryVariants (const PresetSpec& spec, const std::vector<FactoryScanEntry>& entries);

// The kit name a kit file stands for: the file name without extension for ".hkit" (any case),
// else the name of the folder holding the file.
juce::String kitNameOfPath (const juce::String& path);
} // namespace halvek::drums
