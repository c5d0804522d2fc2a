// The product header's preset text.
#include "editor/presets/PresetText.h"

#include "presets/KitPresetNames.h"
#include "presets/PresetNames.h"

namespace halvek::drums
{
// Starts from the bar's label and shortens it for names containing " - ". Only the default preset
// with no kit loaded goes through the cache, which is refilled when the shown kit's name changes.
juce::String presetText (const PresetBarController& bar, bool hasLoadedKit, const PresetAccess& access,
                         const std::function<juce::String()>& kitToShow, PresetTextCache& cache)
{
    const auto label = bar.buttonLabel();
    auto& manager = bar.presetManager();
    const auto& slot = manager.activeSlot();
    if (slot.origin != PresetSlot::defaults)
    {
        const auto& name = slot.name;
        if (!name.contains (" - "))
            return label;
        const auto shortName = presetDisplayName (name, PresetInfo{slot.id, name, {}, {}}, access);
        // Replacing inside the label, not returning the short name, keeps a trailing " *".
        return label.replace (name, shortName);
    }
    if (hasLoadedKit || !kitToShow)
        return label;

    const auto kit = kitToShow();
    if (kit != cache.lastKit)
    {
        cache.lastKit = kit;
        // Cleared first, so a kit without a matching preset falls back to the label instead of
        // showing the previous kit's text.
        cache.lastDefaultText = {};
        const auto rows = manager.list();
        const auto id = firstKitPreset (rows, access, kitFolderKey (kit));
        if (!id.isEmpty())
            for (const auto& row : rows)
                if (row.id == id)
                    cache.lastDefaultText = presetDisplayName (row.name, row, access);
    }
    return cache.lastDefaultText.isNotEmpty() ? cache.lastDefaultText : label;
}
} // namespace halvek::drums
