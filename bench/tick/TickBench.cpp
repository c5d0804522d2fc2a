// One 10 Hz housekeeping tick of a drum processor: idle (no kit), and with a generated kit of 100
// pieces playing and all 32 automation slots bound to its pieces; beside them the preset's modified
// check the header makes on every editor tick, at rest and worked out in full. In a
// temporary home so that nothing of the user's is read or written.
#include "bench/support/BenchProcessor.h"
#include "core/state/StoredValues.h"
#include "kit/testing/KitJson.h"
#include "params/automation/AutomationSlots.h"
#include "presets/PresetCapture.h"
#include "sampler/samples/testing/WavWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using halvek::bench::BenchProcessor;

// A fresh home folder for one run, removed afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        home.createDirectory();
        for (const auto* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        for (const auto* variable :
             {"HALVEK_VAZEZ_APP_CONFIG", "HALVEK_VAZEZ_CACHE", "KIRU_VAZEZ_KITS", "KIRU_VAZEZ_GROOVES"})
            unsetenv (variable);
    }
    ~TemporaryHome() { home.deleteRecursively(); }

    const juce::File home = juce::File::createTempFile ("tick-bench");
};

constexpr int pieceCount = 100;

std::string pieceId (int n)
{
    return "p" + std::to_string (n);
}

// A kit of `pieceCount` pieces with one stem, one layer and one short take each, one trigger per
// piece on notes from 0 up; answers the kit file.
juce::File writeKit (const juce::File& folder)
{
    using namespace halvek::sampler::testing;
    KitJsonBuilder kit ("Hundred");
    kit.bus (busJson ("main"));
    Json notes = Json::object();
    for (int n = 0; n < pieceCount; ++n)
    {
        const auto id = pieceId (n);
        kit.piece (pieceJson (id, "tom", {{id + "_close", "main"}}, {"std"}, 1, 1));
        kit.trigger (triggerJson (id, id));
        notes[id] = Json::array ({n});
        WavSpec spec;
        spec.rate = 48000;
        const auto wav = folder.getChildFile ("Samples/" + id + "/std/v0_r0_" + id + "_close.wav");
        wav.getParentDirectory().createDirectory();
        writeWav (wav.getFullPathName().toStdString(), {std::vector<float> (2400, 0.25f)}, spec);
    }
    kit.mapping ("default", notes);
    const auto file = folder.getChildFile ("hundred.json");
    writeTextFile (file.getFullPathName().toStdString(), kit.text());
    return file;
}

void idleTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryHome home;
    BenchProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    for (auto _ : state)
        processor.tick();
}
BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);

// Prepares the processor and loads the 100-piece kit into it; false (the run marked) when it did not load.
bool loadHundredPieces (BenchProcessor& processor, const TemporaryHome& home, benchmark::State& state)
{
    const auto kitFile = writeKit (home.home);
    processor.prepareToPlay (48000.0, 512);
    processor.loadKit (kitFile.getFullPathName());
    if (processor.waitForKit (60.0) && processor.kitHost_.current() != nullptr)
        return true;
    state.SkipWithError ("the kit did not load");
    return false;
}

void hundredPieceTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryHome home;
    BenchProcessor processor;
    if (!loadHundredPieces (processor, home, state))
        return;
    halvek::drums::AutomationSlots slots;
    for (int s = 0; s < halvek::drums::automationSlotCount; ++s)
        slots[(std::size_t)s].target = "piece:" + pieceId (s) + ".volume";
    processor.state_.automation.set (halvek::drums::formatAutomationSlots (slots));
    processor.tick();
    for (auto _ : state)
        processor.tick();
    state.counters["pieces"] = (double)processor.kitHost_.current()->kit.pieces.size();
}
BENCHMARK (hundredPieceTick)->Unit (benchmark::kMicrosecond);

// The header's question of every editor tick: is the preset modified? At rest, as the manager
// answers it; and worked out in full (the preset state captured and compared with the saved one),
// as the manager does after a change and as it did on every tick before it kept its answer.
void modifiedCheck (benchmark::State& state, bool inFull)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryHome home;
    BenchProcessor processor;
    if (!loadHundredPieces (processor, home, state))
        return;
    processor.tick();
    const auto& saved = processor.presets_.activeSlot().saved;
    bool modified = false;
    for (auto _ : state)
    {
        modified = inFull ? !halvek::sameTree (halvek::captureStateTree (processor.state_), saved)
                          : processor.presets_.isModified();
        benchmark::DoNotOptimize (modified);
    }
}
void modifiedCheckAtRest (benchmark::State& state)
{
    modifiedCheck (state, false);
}
void modifiedCheckInFull (benchmark::State& state)
{
    modifiedCheck (state, true);
}
BENCHMARK (modifiedCheckAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (modifiedCheckInFull)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
