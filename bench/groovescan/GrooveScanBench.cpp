// The groove library scan and the fingerprint of its watched folders on a generated library of
// thousands of small MIDI files in nested folders.
#include "core/threads/TickDepth.h"
#include "grooves/library/GrooveScanResult.h"
#include "grooves/surface/KitSurface.h"
#include "grooves/testing/MidiBytes.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace halvek::drums;

// A library of `count` grooves: 20 styles of 10 folders, kit and user halves.
struct Library
{
    explicit Library (int count)
    {
        testing::TrackBytes track;
        for (int i = 0; i < 16; ++i)
            track.noteOn (i == 0 ? 0 : 120, 36 + (i % 8), 100).noteOff (120, 36 + (i % 8));
        track.endOfTrack (0);
        const auto bytes = testing::MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
        for (int i = 0; i < count; ++i)
        {
            const auto folder = (i % 2 == 0 ? kit : user)
                                    .getChildFile ("Style " + juce::String (i % 20))
                                    .getChildFile ("Set " + juce::String ((i / 20) % 10));
            folder.createDirectory();
            folder.getChildFile ("Beat " + juce::String (i) + " 120bpm.mid")
                .replaceWithData (bytes.data(), bytes.size());
        }
    }
    ~Library() { root.deleteRecursively(); }

    juce::TemporaryFile temporary;
    juce::File root = temporary.getFile();
    juce::File kit = root.getChildFile ("kit/grooves");
    juce::File user = root.getChildFile ("User Grooves");
};

void BM_ScanGrooves (benchmark::State& state)
{
    Library library ((int)state.range (0));
    for (auto _ : state)
    {
        auto result = scanGrooves (library.kit.getFullPathName().toStdString(), library.user, {});
        benchmark::DoNotOptimize (result.grooves.data());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_ScanGrooves)->Arg (2000)->Arg (8000)->Unit (benchmark::kMillisecond);

void BM_GrooveFingerprint (benchmark::State& state)
{
    Library library ((int)state.range (0));
    KitSurface surface;
    surface.userGroovesFolder = library.user;
    const auto loaded = std::make_shared<const MapKit> (
        MapKit{{}, library.root.getChildFile ("kit/kit.json").getFullPathName().toStdString()});
    surface.drumMaps.kitHost = [loaded] { return loaded; };
    surface.kitGrooves(); // fills the cache and its watched folders
    // As the processor's tick computes it: file facts answered from their cache.
    ScopedTickDepth tick;
    for (auto _ : state)
        benchmark::DoNotOptimize (surface.grooveFingerprint());
}
BENCHMARK (BM_GrooveFingerprint)->Arg (2000)->Arg (8000)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
