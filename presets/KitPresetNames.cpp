// Kit presets by folder, and short display names.
#include "presets/KitPresetNames.h"

namespace halvek::drums
{
// Matches preset rows to a kit by the part of their folder below the source name, and derives the
// short name a row is shown by. Both functions treat factory rows only and leave user rows alone.
PresetId firstKitPreset (const std::vector<PresetInfo>& rows, const PresetAccess& access,
                         const juce::String& kitFolder)
{
    const auto wanted = access.kitSubfolder.isEmpty() ? kitFolder : kitFolder + "/" + access.kitSubfolder;
    for (const auto& row : rows)
    {
        if (row.id.kind != PresetId::factory)
            continue;
        // "Core/Kick/Main" gives "Kick/Main". A row directly in its source has no "/" and gives an
        // empty text, which matches only when the wanted folder is empty too.
        const auto below =
            row.folder.contains ("/") ? row.folder.fromFirstOccurrenceOf ("/", false, false) : juce::String();
        if (below == wanted)
            return row.id;
    }
    return {PresetId::user, {}};
}

juce::String presetDisplayName (const juce::String& name, const PresetInfo& row, const PresetAccess& access)
{
    // Only the first " - " splits, so "Kick - Deep - Dry" is shown as "Deep - Dry".
    if (access.shortNames && row.id.kind == PresetId::factory && name.contains (" - "))
        return name.fromFirstOccurrenceOf (" - ", false, false).trim();
    return name;
}
} // namespace halvek::drums
