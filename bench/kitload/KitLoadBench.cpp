// Kit load through the kit host: a kit of 384 WAV files (8 pieces, 4 layers of 6 takes, 2 stems),
// loaded until published and every take measured; cold (no measure cache) and warm (the cache the
// first load wrote, so every sample is read head only).
#include "host/kits/KitHost.h"
#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace
{
using namespace halvek;
namespace fs = std::filesystem;

// 8 pieces × 4 layers × 6 takes give 192 takes, and the two stems of each take make the 384 files.
constexpr int pieceCount = 8, layers = 4, takes = 6, sampleFrames = 48000;

// Writes the kit into a temporary folder on construction and removes it on destruction. The
// benchmarks keep their cache folders inside it, so these go with it.
struct KitOnDisk
{
    KitOnDisk()
    {
        // The process id keeps two runs at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("halvek-bench-kitload-" + std::to_string (::getpid()));
        fs::create_directories (folder);
        sampler::testing::KitJsonBuilder kit ("Bench Kit");
        kit.bus (sampler::testing::busJson ("close", false)).bus (sampler::testing::busJson ("room", true));
        for (int p = 0; p < pieceCount; ++p)
        {
            const auto id = "p" + std::to_string (p);
            kit.piece (sampler::testing::pieceJson (
                id, "tom", {{id + "_close", "close"}, {id + "_room", "room"}}, {"std"}, layers, takes));
            kit.trigger (sampler::testing::triggerJson (id, id));
        }
        path = (folder / "kit.json").string();
        sampler::testing::writeTextFile (path, kit.text());

        // One decaying sine serves every file: its envelope falls from 0.5 to 0.5·e^-6, about
        // 0.001, over the 48000 frames.
        std::vector<float> decay ((std::size_t)sampleFrames);
        for (int i = 0; i < sampleFrames; ++i)
            decay[(std::size_t)i] =
                0.5f * std::exp (-6.0f * (float)i / sampleFrames) * std::sin (0.05f * (float)i);
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        // The file names come from the kit's own JSON, so the samples written are the ones it
        // refers to.
        for (const auto& piece : kit.json().at ("pieces"))
            for (const auto& articulation : piece.at ("variants")[0].at ("articulations"))
                for (const auto& layer : articulation.at ("alterations")[0].at ("layers"))
                    for (const auto& robin : layer.at ("robins"))
                        for (const auto& [stem, file] : robin.at ("files").items())
                        {
                            const auto wav = folder / "Samples" / file.get<std::string>();
                            fs::create_directories (wav.parent_path());
                            sampler::testing::writeWav (wav.string(), {decay}, spec);
                        }
    }

    ~KitOnDisk()
    {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    fs::path folder;
    std::string path;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops so
// that writing the files is not measured.
KitOnDisk& kitOnDisk()
{
    static KitOnDisk kit;
    return kit;
}

// Each call makes a new host, so only the files on disk carry over from one load to the next.
void loadOnce (const std::string& cacheFolder)
{
    // Declared before the host, so it is destroyed after it.
    drums::KitPublication publication;
    drums::KitHost host (publication);
    host.setCacheFolder (cacheFolder);
    host.load (kitOnDisk().path, 48000.0);
    host.waitUntilLoaded();
    // A failed load stops the run rather than counting as a fast one.
    if (host.current() == nullptr)
        throw std::runtime_error (host.lastError());
}

void BM_KitLoadCold (benchmark::State& state)
{
    // Only the measure cache is cold: the system may still hold the WAV files in memory.
    const auto cache = kitOnDisk().folder / "cold";
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all (cache);
        fs::create_directories (cache);
        state.ResumeTiming();
        loadOnce (cache.string());
    }
}

void BM_KitLoadWarmCache (benchmark::State& state)
{
    const auto cache = kitOnDisk().folder / "warm";
    fs::create_directories (cache);
    loadOnce (cache.string()); // writes the cache
    for (auto _ : state)
        loadOnce (cache.string());
}
} // namespace

// Wall time is used because the calling thread's CPU time would miss work done on other threads
// while it waits.
BENCHMARK (BM_KitLoadCold)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_KitLoadWarmCache)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
