// Sub-block render of 512 frames at 48 kHz with 16, 64 and 256 voices of 1 and 6 stems, at speed
// exactly 1 and pitched, from the preloaded head and from the stream; each case reports its share
// of the block's real-time budget, and a plain multiply-add over as many frames gives the floor.
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace halvek::sampler;
using namespace halvek::sampler::testing;

constexpr int block = 512;
constexpr double rate = 48000.0;
constexpr double blockSeconds = block / rate;
constexpr int sampleSeconds = 4;
constexpr int headFrames = 8192; // streamed cases: the head ends after 16 blocks

// A kit of two pieces, "one" with one stem and "six" with six, on a mono and a stereo bus, with
// four-second noise-like samples written once into a private temporary folder.
const std::string& kitPath()
{
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "halvek-bench-render-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();
        const fs::path root = pattern;
        KitJsonBuilder kit ("Bench Kit");
        kit.bus (busJson ("close", false)).bus (busJson ("oh", true));
        kit.piece (pieceJson ("one", "snare", { { "s0", "close" } }, { "std" }, 1, 1));
        std::vector<std::pair<std::string, std::string>> six;
        for (int s = 0; s < 6; ++s)
            six.emplace_back ("s" + std::to_string (s), s < 3 ? "close" : "oh");
        kit.piece (pieceJson ("six", "snare", six, { "std" }, 1, 1));
        const auto json = kit.json();
        writeTextFile ((root / "kit.json").string(), json.dump());
        std::vector<float> tone ((std::size_t) (sampleSeconds * rate));
        std::uint32_t noise = 1;
        for (std::size_t i = 0; i < tone.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            tone[i] = (float) (0.5 * std::sin (0.03 * (double) i)) + (float) (noise >> 9) * 1e-8f;
        }
        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        for (const auto& piece : json.at ("pieces"))
            for (const auto& [stem, file] : piece["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["files"].items())
            {
                const fs::path wav = root / "Samples" / file.get<std::string>();
                fs::create_directories (wav.parent_path());
                writeWav (wav.string(), { tone }, spec);
            }
        return (root / "kit.json").string();
    }();
    return path;
}

// The share of the blocks' real-time duration that `seconds` of work took, in per cent.
double budgetPercent (const benchmark::State& state, double seconds)
{
    return state.iterations() > 0 ? 100.0 * seconds / ((double) state.iterations() * blockSeconds) : 0.0;
}

struct Setup
{
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::array<float*, 256> pointers {};

    Setup (bool streamed)
    {
        kit = readKit (kitPath(), nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = streamed ? headFrames : sampleSeconds * (int) rate;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.voiceLimit = 256;
        settings.streamSlots = 256 * 6 + 16;
        engine = std::make_unique<Engine> (kit, *pool, settings);
        engine->readMixSnapshot();
        engine->applyTargets (halvek::sampler::BlockInstruction { 1, 0, false, 0, 0 }, true);
        outputs.assign ((std::size_t) engine->outputChannelCount(), std::vector<float> (block, 0.0f));
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
    }

    // Starts `voices` voices of the piece and, when streamed, renders them past their heads.
    void start (int piece, int voices, bool streamed)
    {
        engine->silence();
        PreparedPiece* prepared = engine->pieceSlots[(std::size_t) piece].load();
        const auto& take = prepared->articulations[0].alterations[0].layers[0].takes[0];
        for (int v = 0; v < voices; ++v)
            engine->startVoice (*prepared, piece, 0, take, 0.01f);
        if (streamed)
            for (int b = 0; b < headFrames / block + 2; ++b)
                engine->renderChunk (nullptr, 0, pointers.data(), block);
    }
};

void subBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int stems = (int) state.range (1);
    const bool pitched = state.range (2) != 0;
    const bool streamed = state.range (3) != 0;
    Setup setup (streamed);
    const int piece = stems == 1 ? 0 : 1;
    setup.engine->mixState.piecePitch[(std::size_t) piece].store (pitched ? 3.0f : 0.0f);
    setup.start (piece, voices, streamed);
    double seconds = 0.0;
    for (auto _ : state)
    {
        if (setup.engine->activeVoiceCount < voices)
        {
            state.PauseTiming();
            setup.start (piece, voices, streamed);
            state.ResumeTiming();
        }
        const auto begin = std::chrono::steady_clock::now();
        setup.engine->renderChunk (nullptr, 0, setup.pointers.data(), block);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (setup.outputs[0][0]);
    }
    state.counters["budget%"] = budgetPercent (state, seconds);
    state.SetLabel (std::string (pitched ? "pitched" : "speed 1") + (streamed ? ", streamed" : ", head"));
}

// The floor: as many frames as the voices' stems produce, multiplied and added into a bus.
void multiplyAdd (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int stems = (int) state.range (1);
    std::vector<float> source ((std::size_t) block * 8, 0.25f), bus ((std::size_t) block, 0.0f);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int v = 0; v < voices; ++v)
            for (int s = 0; s < stems; ++s)
            {
                const float* in = source.data() + (std::size_t) ((v + s) % 8) * block;
                const float g = 0.5f + 0.001f * (float) s;
                for (int i = 0; i < block; ++i)
                    bus[(std::size_t) i] += in[i] * g;
            }
        benchmark::DoNotOptimize (bus.data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    }
    state.counters["budget%"] = budgetPercent (state, seconds);
}

void renderArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "voices", "stems", "pitched", "streamed" });
    for (const int voices : { 16, 64, 256 })
        for (const int stems : { 1, 6 })
            for (const int pitched : { 0, 1 })
                for (const int streamed : { 0, 1 })
                    b->Args ({ voices, stems, pitched, streamed });
}

void floorArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "voices", "stems" });
    for (const int voices : { 16, 64, 256 })
        for (const int stems : { 1, 6 })
            b->Args ({ voices, stems });
}
} // namespace

BENCHMARK (subBlock)->Apply (renderArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (multiplyAdd)->Apply (floorArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
