// Kit preset folders, kit membership of presets, start presets and preset variants.
#include "presets/KitPresetChoice.h"

#include "presets/PresetManager.h"

namespace halvek::drums
{
// Ties presets to kits by comparing folder names and ids in the preset list, and reads the
// variants text out of preset files. A kit name is first made into a folder name, and the
// membership and start preset tests compare that form. For variants, entries are collected from
// the manager first and scanned afterwards from their own data, so the scan itself does not need
// the manager.
juce::String kitFolderName (const juce::String& kitName)
{
    juce::String folder;
    for (auto p = kitName.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        folder += juce::String ("?*\"<>|:/\\").containsChar (c) ? juce::String ("_")
                                                                : juce::String::charToString (c);
    }
    return folder;
}

juce::String kitPresetFolder (const juce::String& kitName, const PresetAccess& access)
{
    const auto folder = kitFolderName (kitName);
    return access.kitSubfolder.isEmpty() ? folder : folder + "/" + access.kitSubfolder;
}

juce::String folderBelowSource (const PresetInfo& row)
{
    return row.folder.contains ("/") ? row.folder.fromFirstOccurrenceOf ("/", false, false) : juce::String();
}

bool belongsToOtherKit (const PresetInfo& row, const juce::String& kitName)
{
    // A row with no top folder belongs to no particular kit and so is never another kit's. The kit
    // name is converted before comparing: kit "A/B" matches folder "A_B".
    const auto top = presetTopFolder (row);
    return top.isNotEmpty() && top != kitFolderName (kitName);
}

const PresetInfo* findListed (const std::vector<PresetInfo>& rows, const PresetId& id)
{
    // The result points into the caller's vector and is valid only while that vector is unchanged.
    for (const auto& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

PresetId kitPresetIdIn (const std::vector<PresetInfo>& rows, const juce::String& kitName,
                        const juce::String& reference)
{
    const auto id = PresetId::parse (reference);
    if (id.isEmpty())
        return {};
    // A reference that parses but is no longer listed is dropped just like one from another kit.
    const auto* row = findListed (rows, id);
    if (row == nullptr || belongsToOtherKit (*row, kitName))
        return {};
    return id;
}

PresetId startPresetIdIn (const std::vector<PresetInfo>& rows, const PresetAccess& access,
                          const juce::String& kitName, const juce::String& startPreset)
{
    if (startPreset.isEmpty())
        return {};
    const auto folder = kitPresetFolder (kitName, access);
    // The folder must match whole, sub-folder included. For start preset "Init" both "Init" and
    // "01 - Init" fit, and the earlier row wins even if a later one has the exact name.
    for (const auto& row : rows)
        if (row.id.kind == PresetId::factory && folderBelowSource (row) == folder &&
            (row.name == startPreset || row.name.endsWith (" - " + startPreset)))
            return row.id;
    return {};
}

std::optional<std::string> variantsIn (const PresetReadResult& read)
{
    if (read.status != PresetReadResult::ok)
        return std::nullopt;
    // A missing child or attribute reads as empty text, so callers can tell "no variants" from a
    // failed read, which gives no value.
    return read.state.getChildWithName ("FIELDS")["variants"].toString().toStdString();
}

PresetReadResult readPreset (const PresetManager& presets, const PresetId& id)
{
    const auto& spec = presets.getSpec();
    // A user id without a path is passed on as an empty file, leaving the reader to report the
    // failure.
    if (id.kind == PresetId::user)
        return readPresetFile (spec, id.path.isNotEmpty() ? userPresetFile (id.path, spec) : juce::File());
    if (const auto* entry = presets.findFactoryPreset (id))
        return presetFromTree (spec, parsePresetXml (entry->data, entry->size));
    return {};
}

std::vector<FactoryScanEntry> factoryScanEntries (const PresetManager& presets)
{
    std::vector<FactoryScanEntry> entries;
    for (const auto& row : presets.list())
        if (const auto* entry = presets.findFactoryPreset (row.id);
            entry != nullptr && entry->data != nullptr)
            entries.push_back ({folderBelowSource (row), row.name, entry->data, entry->size});
    return entries;
}

FactoryVariantMap scanFactoryVariants (const PresetSpec& spec, const std::vector<FactoryScanEntry>& entries)
{
    FactoryVariantMap result;
    for (const auto& entry : entries)
        if (const auto variants = variantsIn (presetFromTree (spec, parsePresetXml (entry.data, entry.size))))
            result[entry.kitKey].emplace_back (entry.name, *variants);
    return result;
}

juce::String kitNameOfPath (const juce::String& path)
{
    // Worked on as text: the path may be one the session stored from another machine.
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    // The extension has five characters in any case, so "Kits/Rock.HKIT" gives "Rock", while
    // "Kits/Rock/kit.xml" takes the folder and also gives "Rock".
    if (fileName.endsWithIgnoreCase (".hkit"))
        return fileName.dropLastCharacters (5);
    return path.upToLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace halvek::drums
