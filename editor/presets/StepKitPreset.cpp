// Preset stepping over the playing kit's presets.
#include "editor/presets/StepKitPreset.h"

#include "presets/PresetFile.h"

namespace halvek::drums
{
// Finds the active preset in the playing kit's group by kind and path, picks its neighbour and has
// the host load it. onChange runs even if nothing was loaded.
void stepKitPreset (KitPresetMenuHost& host, PresetBarController& bar, int direction)
{
    auto& manager = bar.presetManager();
    const auto kept = groupPresetsByKit (manager.list(), host.loadedKitName()).ownKit;
    const int n = (int) kept.size();
    if (n > 0)
    {
        const auto current = manager.activeSlot().id;
        int a = -1;
        for (int i = 0; i < n; ++i)
            if (kept[(size_t) i].id.kind == current.kind && kept[(size_t) i].id.path == current.path)
                a = i;
        // C++ remainders keep the sign, hence the added n: with n = 3, a = 0 and direction -1, -1
        // % 3 is -1, plus 3 gives 2, the last preset.
        const int target = a >= 0 ? ((a + direction) % n + n) % n : (direction < 0 ? n - 1 : 0);
        const auto& id = kept[(size_t) target].id;
        if (id.path.isNotEmpty())
            if (const auto status = host.loadPreset (id); status != PresetReadResult::ok)
                host.report ({1, "preset-load", "Couldn't load preset", presetStatusText (status), 0});
    }
    if (bar.onChange)
        bar.onChange();
}
} // namespace halvek::drums
