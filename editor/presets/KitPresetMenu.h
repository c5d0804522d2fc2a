// The preset menu of the header's preset button: the loaded kit's presets, one headed folder per
// other kit, the kit's user presets in a folder of their own, and the preset commands.
#pragma once

#include "core/notices/Notice.h"
#include "editor/menu/Menu.h"
#include "editor/presets/PresetBarController.h"
#include "presets/PresetAccess.h"

#include <map>
#include <string>

namespace halvek::drums
{
// What the menu needs of the drum processor.
class KitPresetMenuHost
{
public:
    virtual ~KitPresetMenuHost() = default;
    virtual PresetAccess presetAccess() const = 0;
    // The name of the kit the kit host has loaded; empty when none.
    virtual juce::String loadedKitName() const = 0;
    // Loads the preset (a preset of another kit loads its kit first); the status of the load.
    virtual int loadPreset (const PresetId& id) = 0;
    virtual void report (Notice notice) = 0;
};

struct KitPresetGroups
{
    std::vector<PresetInfo> ownKit;
    // By the byte-wise order of the folder names' UTF-8 text.
    std::map<std::string, std::vector<PresetInfo>> otherKits;
};

KitPresetGroups groupPresetsByKit (const std::vector<PresetInfo>& list, const juce::String& kitName);

Menu<PresetId> kitPresetMenu (PresetBarController& bar, const std::vector<PresetInfo>& list,
                              const juce::String& kitName, std::function<void (juce::Result)> onSaveResult,
                              PresetAccess access);

// Loads a picked preset, reports a failure as "preset-load", then runs the bar's onChange.
void pickKitPreset (KitPresetMenuHost& host, PresetBarController& bar, const PresetId& id);

// Builds the menu for the anchor and shows it; message thread.
void showKitPresetMenu (KitPresetMenuHost& host, PresetBarController& bar, juce::Component& anchor);
} // namespace halvek::drums
