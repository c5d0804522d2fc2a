// One 10 Hz housekeeping tick of a drum processor with no kit playing, in a temporary home so that
// nothing of the user's is read or written.
#include "processor/drum/DrumProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
class BenchProcessor : public halvek::drums::DrumProcessor
{
public:
    BenchProcessor() : DrumProcessor (halvek::drums::minimalProduct(), 0) {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

void idleTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto home = juce::File::createTempFile ("tick-bench");
    home.createDirectory();
    for (const auto* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv (variable, home.getFullPathName().toRawUTF8(), 1);
    for (const auto* variable :
         {"HALVEK_VAZEZ_APP_CONFIG", "HALVEK_VAZEZ_CACHE", "KIRU_VAZEZ_KITS", "KIRU_VAZEZ_GROOVES"})
        unsetenv (variable);
    {
        BenchProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        for (auto _ : state)
            processor.tick();
    }
    home.deleteRecursively();
}
BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
