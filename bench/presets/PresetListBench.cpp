// The preset manager's list, rebuilt on every call from the user presets folder: 10000 user
// presets in folders up to 8 levels deep, after 40 factory rows; then the kit preset menu built
// from that list into its popup, as every opening of the menu does.
#include "editor/presets/KitPresetMenu.h"
#include "presets/PresetManager.h"
#include "processor/state/PluginState.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
struct Library
{
    Library()
    {
        spec.maker = "Halvek";
        spec.product = "Bench";
        spec.tag = "KIRU_VAZEZ";
        spec.baseFolder = root;
        const auto user = halvek::userPresetsFolder (spec);
        for (int i = 0; i < 10000; ++i)
        {
            // Kit folder, then a chain of sub-folders whose depth cycles from 0 to 7.
            auto folder = user.getChildFile ("Kit " + juce::String (i % 8));
            for (int level = 0; level < i % 8; ++level)
                folder = folder.getChildFile ("Level " + juce::String (level));
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (i) + ".kdpreset").create();
        }
        for (int i = 0; i < 40; ++i)
            factory.push_back (
                {"Kit " + juce::String (i % 2), "Factory " + juce::String (i), text, sizeof (text) - 1});
    }
    ~Library() { root.deleteRecursively(); }

    static constexpr char text[] = "<HALVEK_PRESET/>";
    juce::TemporaryFile temporary;
    juce::File root = temporary.getFile();
    halvek::PresetSpec spec;
    std::vector<halvek::FactoryPreset> factory;
};

void BM_ListPresets (benchmark::State& state)
{
    Library library;
    halvek::drums::PluginState pluginState ("KIRU_VAZEZ");
    halvek::PresetManager manager (pluginState, library.spec);
    manager.addSource ("Factory", library.factory, false);
    size_t rows = 0;
    for (auto _ : state)
    {
        const auto list = manager.list();
        rows = list.size();
        benchmark::DoNotOptimize (list.data());
    }
    state.counters["rows"] = (double)rows;
    state.SetItemsProcessed (state.iterations() * (int64_t)rows);
}
BENCHMARK (BM_ListPresets)->Unit (benchmark::kMillisecond);

// The menu model and its juce::PopupMenu for the list above, with the product's access record
// (short names, the kit default's row, a user folder per kit); "Kit 0" loaded.
void BM_BuildKitPresetMenu (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    halvek::drums::PluginState pluginState ("KIRU_VAZEZ");
    halvek::PresetManager manager (pluginState, library.spec);
    manager.addSource ("Factory", library.factory, false);
    halvek::PresetBarController bar (manager);
    const auto list = manager.list();
    halvek::drums::PresetAccess access;
    access.shortNames = true;
    access.markKitDefault = true;
    access.userFolderLabel = [] (const juce::String& kit) { return "User Presets " + kit; };
    int items = 0;
    for (auto _ : state)
    {
        auto menu = halvek::drums::kitPresetMenu (bar, list, "Kit 0", {}, access);
        halvek::Menu<halvek::PresetId>::Registry registry;
        const auto popup = menu.buildPopup (registry);
        items = registry.nextId - 1;
        benchmark::DoNotOptimize (popup.getNumItems());
    }
    state.counters["rows"] = (double)items;
    state.SetItemsProcessed (state.iterations() * (int64_t)items);
}
BENCHMARK (BM_BuildKitPresetMenu)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
