// One fader edit of the mixer host, from setValue through the "mix" setting's callback to the
// publication into the engine, on a kit of 64 pieces of 6 microphones, 16 buses and 4 returns.
#include "bench/support/TemporaryFolder.h"
#include "host/kits/LoadedKit.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "mixer/host/MixerHost.h"
#include "processor/state/PluginState.h"
#include "sampler/samples/testing/WavWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{
using namespace halvek;
using namespace halvek::sampler::testing;

constexpr int pieces = 64, microphones = 6, buses = 16, returns = 4;

// The kit, written once into a private temporary folder removed at exit: tiny samples, since only
// the mixer runs.
std::string writeKit (const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    KitJsonBuilder kit ("Mixer Bench");
    for (int b = 0; b < buses; ++b)
        kit.bus (busJson ("bus" + std::to_string (b), b % 2 == 0));
    for (int r = 0; r < returns; ++r)
        kit.addReturn (returnJson ("return" + std::to_string (r)));
    for (int p = 0; p < pieces; ++p)
    {
        // The routing shifts by one bus per piece: piece 15 sends m0 to bus15 and m1 to bus0. Over
        // 64 pieces each bus receives 24 of the 384 stems.
        std::vector<std::pair<std::string, std::string>> stems;
        for (int m = 0; m < microphones; ++m)
            stems.emplace_back ("m" + std::to_string (m), "bus" + std::to_string ((p + m) % buses));
        kit.piece (pieceJson ("p" + std::to_string (p), "tom", stems, {"std"}, 1, 1));
    }
    const auto json = kit.json();
    writeTextFile ((root / "kit.json").string(), json.dump());
    for (const auto& piece : json.at ("pieces"))
        for (const auto& robin :
             piece.at ("variants")[0].at ("articulations")[0].at ("alterations")[0].at ("layers")[0].at (
                 "robins"))
            for (const auto& [stem, file] : robin.at ("files").items())
            {
                // The file names come from the kit's own JSON, so samples and description agree;
                // `create_directories` accepts folders that exist already.
                const auto wav = root / "Samples" / file.get<std::string>();
                fs::create_directories (wav.parent_path());
                writeWav (wav.string(), {std::vector<float> (64, 0.1f)});
            }
    return (root / "kit.json").string();
}

const std::string& kitPath()
{
    // `folder` comes first because `writeKit` needs its path. Both are built on the first call and
    // kept, so later calls reuse the files.
    static const bench::TemporaryFolder folder ("halvek-bench-mixer");
    static const std::string path = writeKit (folder.path());
    return path;
}

// Hands the host one fixed kit: the pointer does not own it and is null until set, and the
// generation stays 1 because the kit is not swapped.
struct Playing : drums::PlayingKit
{
    drums::LoadedKit* playingKit() const noexcept override { return kit; }
    std::uint64_t playingGeneration() const noexcept override { return 1; }
    drums::LoadedKit* kit = nullptr;
};

// Only the edits are timed. Locals are destroyed in reverse order, so the host goes first, and the
// state and kit it was given outlive it.
void FaderEditToPublication (benchmark::State& bench)
{
    auto loaded = std::make_unique<drums::LoadedKit> (sampler::readKit (kitPath(), nullptr));
    sampler::SamplePool::Settings poolSettings;
    auto pool = std::make_unique<sampler::SamplePool> (poolSettings);
    sampler::Engine::Settings settings;
    settings.deferTakeLoads = false;
    auto engine = std::make_unique<sampler::Engine> (loaded->kit, *pool, settings);
    // The engine was built from `*pool`, and moving the owning pointer leaves the pool at the same
    // address.
    loaded->attachEngine (std::move (pool), std::move (engine));
    Playing playing;
    playing.kit = loaded.get();
    drums::PluginState state ("BENCH");
    drums::mixer::MixerHost host (
        {state, state.mix, state.solo, state.outputs, state.mixLegacy, state.inserts, state.otherMixes},
        playing);
    const auto fader = *drums::mixer::parseParameterId ("bus:bus3.volume");
    float db = -10.0f;
    for (auto _ : bench)
    {
        // Climbs from -10 dB in steps of 0.1; the first value above 0 is followed by -10 again, a
        // cycle of about a hundred edits.
        db = db > 0.0f ? -10.0f : db + 0.1f; // a new value every time: every edit writes and publishes
        host.setValue (fader, "Bus volume", db);
    }
    // Index 3 is the bus edited above; this read comes after the timed loop.
    benchmark::DoNotOptimize (loaded->engine->mixState.busVolumeDb[3].load());
}
BENCHMARK (FaderEditToPublication)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
