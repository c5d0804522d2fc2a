// The preset manager's list, rebuilt on every call from the user presets folder: 10000 user
// presets in folders up to 8 levels deep, after 40 factory rows.
#include "presets/PresetManager.h"
#include "processor/state/PluginState.h"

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
} // namespace

BENCHMARK_MAIN();
