// Sub-block render of 512 frames at 48 kHz with 16, 64 and 256 voices of 1 and 6 stems, at speed
// exactly 1 and pitched (3 semitones up at resampling quality 1, the default for playing, and 3,
// the widest), from the preloaded head and from the stream; each case reports its share
// of the block's real-time budget and its multiple ("x floor") of a plain multiply-add over as many
// frames, measured in the same run.
#include "bench/support/MultiplyAddFloor.h"
#include "bench/support/TemporaryFolder.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/ResampleAvx512.h"
#include "sampler/engine/StreamPool.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace halvek::sampler;
using namespace halvek::sampler::testing;

constexpr int block = 512;
static_assert (block == halvek::bench::floorBlockFrames);
constexpr double rate = 48000.0;
constexpr double blockSeconds = block / rate;
constexpr int sampleSeconds = 4;
constexpr int headFrames = 8192; // streamed cases: the head ends after 16 blocks

// A kit of two pieces, "one" with one stem and "six" with six, on a mono and a stereo bus, with
// four-second noise-like samples written once into a private temporary folder, removed at exit.
const std::string& kitPath()
{
    static const halvek::bench::TemporaryFolder folder ("halvek-bench-render");
    static const std::string path = []
    {
        namespace fs = std::filesystem;
        const fs::path root = folder.path();
        KitJsonBuilder kit ("Bench Kit");
        kit.bus (busJson ("close", false)).bus (busJson ("oh", true));
        kit.piece (pieceJson ("one", "snare", {{"s0", "close"}}, {"std"}, 1, 1));
        std::vector<std::pair<std::string, std::string>> six;
        for (int s = 0; s < 6; ++s)
            six.emplace_back ("s" + std::to_string (s), s < 3 ? "close" : "oh");
        kit.piece (pieceJson ("six", "snare", six, {"std"}, 1, 1));
        // A tom ringing at 110 Hz with a T60 of 1.2 s, for the natural slots.
        kit.piece (
            pieceJson ("tom", "tom", {{"close", "close"}, {"oh", "oh"}, {"room", "oh"}}, {"std"}, 1, 1));
        const auto json = kit.json();
        writeTextFile ((root / "kit.json").string(), json.dump());
        std::vector<float> tone ((std::size_t) (sampleSeconds * rate));
        std::uint32_t noise = 1;
        for (std::size_t i = 0; i < tone.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            tone[i] = (float)(0.5 * std::sin (0.03 * (double)i)) + (float)(noise >> 9) * 1e-8f;
        }
        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        std::vector<float> ring (tone.size());
        for (std::size_t i = 0; i < ring.size(); ++i)
            ring[i] = (float)(0.5 * std::pow (10.0, -3.0 * (double)i / rate / 1.2) *
                              std::sin (2.0 * 3.141592653589793 * 110.0 * (double)i / rate));
        for (const auto& piece : json.at ("pieces"))
            for (const auto& [stem, file] :
                 piece["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["files"]
                     .items())
            {
                const fs::path wav = root / "Samples" / file.get<std::string>();
                fs::create_directories (wav.parent_path());
                writeWav (wav.string(), {piece["id"] == "tom" ? ring : tone}, spec);
            }
        return (root / "kit.json").string();
    }();
    return path;
}

// Seconds per block of the floor, per voices and stems, as this run measured them: by the floor's
// own cases, which run first, or (for a pair they do not cover or left out by a filter) once here.
std::map<std::pair<int, int>, double>& measuredFloors()
{
    static std::map<std::pair<int, int>, double> measured;
    return measured;
}

double floorSeconds (int voices, int stems)
{
    auto& measured = measuredFloors();
    if (const auto found = measured.find ({voices, stems}); found != measured.end())
        return found->second;
    return measured[{voices, stems}] = halvek::bench::floorSecondsPerBlock (voices, stems);
}

// The blocks' time as a multiple of the floor of as many voices and stems in this run.
double floorMultiple (const benchmark::State& state, double seconds, int voices, int stems)
{
    return state.iterations() > 0 ? seconds / (double)state.iterations() / floorSeconds (voices, stems) : 0.0;
}

// The share of the blocks' real-time duration that `seconds` of work took, in per cent.
double budgetPercent (const benchmark::State& state, double seconds)
{
    return state.iterations() > 0 ? 100.0 * seconds / ((double)state.iterations() * blockSeconds) : 0.0;
}

struct Setup
{
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::array<float*, 256> pointers{};

    explicit Setup (bool streamed, bool natural = false, int quality = 1, int naturalVoices = 64)
    {
        kit = readKit (kitPath(), nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = streamed ? headFrames : sampleSeconds * (int)rate;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.voiceLimit = 256;
        settings.streamSlots = 256 * 6 + 16;
        settings.naturalPitch = natural;
        settings.naturalVoices = naturalVoices;
        settings.playbackQuality = quality;
        engine = std::make_unique<Engine> (kit, *pool, settings);
        engine->readMixSnapshot();
        engine->applyTargets (halvek::sampler::BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t)engine->outputChannelCount(), std::vector<float> (block, 0.0f));
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
    }

    // Starts `voices` voices of the piece and, when streamed, renders them past their heads.
    void start (int piece, int voices, bool streamed)
    {
        engine->silence();
        PreparedPiece* prepared = engine->pieceSlots[(std::size_t)piece].load();
        const auto& take = prepared->articulations[0].alterations[0].layers[0].takes[0];
        for (int v = 0; v < voices; ++v)
            engine->startVoice (*prepared, piece, 0, take, 0.01f);
        if (streamed)
            for (int b = 0; b < headFrames / block + 2; ++b)
                engine->renderChunk (nullptr, 0, pointers.data(), block);
    }
};

constexpr int sixPiece = 1, tomPiece = 2;

// The piece's pitch in semitones, in the natural pitch mode with splices (`mode` 1) or resampled
// plainly (0).
void pitchPiece (Engine& engine, int piece, float semitones, int mode)
{
    auto& m = engine.mixState;
    m.piecePitch[(std::size_t)piece].store (semitones);
    auto& pitch = m.piecePitchSetup[(std::size_t)piece];
    pitch.pitchMode.store (mode);
    pitch.pitchSplitHz.store (1000.0f);
    pitch.pitchAttackLow.store (1.0f);
    pitch.pitchAttackHigh.store (1.0f);
    pitch.pitchTailHigh.store (1.0f);
    pitch.pitchLength.store (0.0f);
    pitch.pitchHoldMs.store (3.0f);
    pitch.pitchRampMs.store (6.0f);
    pitch.pitchSplices.store (1);
    m.naturalPitchOn.store (1);
}

// Natural slots of the tom, unpitched or 3 semitones up with the natural pitch mode (splices),
// timed beside as many plain voices of the same take in the same run.
void naturalSlots (benchmark::State& state)
{
    const int slots = (int)state.range (0);
    const bool pitched = state.range (1) != 0;
    Setup natural (false, true), plain (false, true);
    for (auto* setup : {&natural, &plain})
    {
        // The plain voices resample plainly.
        pitchPiece (*setup->engine, tomPiece, pitched ? 3.0f : 0.0f, setup == &natural ? 1 : 0);
        setup->engine->renderChunk (nullptr, 0, setup->pointers.data(), block); // takes up the pieces
    }
    PreparedPiece* prepared = natural.engine->pieceSlots[tomPiece].load();
    PreparedPiece* plainPiece = plain.engine->pieceSlots[tomPiece].load();
    const auto startAll = [&]
    {
        natural.engine->silence();
        plain.engine->silence();
        for (int v = 0; v < slots; ++v)
        {
            natural.engine->startNaturalHit (*prepared, tomPiece, 0, 0, 0, 0, -1, 0.01f, false);
            plain.engine->startVoice (*plainPiece, tomPiece, 0,
                                      plainPiece->articulations[0].alterations[0].layers[0].takes[0], 0.01f);
        }
    };
    startAll();
    double seconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        if (natural.engine->activeNaturalSlots (*prepared) < slots || plain.engine->activeVoiceCount < slots)
        {
            state.PauseTiming();
            startAll();
            state.ResumeTiming();
        }
        auto begin = std::chrono::steady_clock::now();
        natural.engine->renderChunk (nullptr, 0, natural.pointers.data(), block);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        begin = std::chrono::steady_clock::now();
        plain.engine->renderChunk (nullptr, 0, plain.pointers.data(), block);
        plainSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (natural.outputs[0][0]);
        benchmark::DoNotOptimize (plain.outputs[0][0]);
    }
    state.counters["budget%"] = budgetPercent (state, seconds);
    state.counters["plain budget%"] = budgetPercent (state, plainSeconds);
    state.counters["natural/plain"] = plainSeconds > 0.0 ? seconds / plainSeconds : 0.0;
    state.counters["x floor"] = floorMultiple (state, seconds, slots, 3); // the tom's three stems
    state.counters["plain x floor"] = floorMultiple (state, plainSeconds, slots, 3);
    state.SetLabel (pitched ? "pitched, splices" : "speed 1");
}

// An offline render of 16 natural slots of the tom and 32 voices of the six-stem piece, both 3
// semitones up in the natural pitch mode (every stem through a pitch job of the shared stream
// pool), on one thread and spread over `threads`, the two timed alternately in the same run.
void pitchedSpread (benchmark::State& state)
{
    const int threads = (int)state.range (0);
    constexpr int slots = 16, voices = 32;
    Setup one (false, true, 3, 256), spread (false, true, 3, 256);
    for (auto* setup : {&one, &spread})
    {
        auto& engine = *setup->engine;
        engine.offline.store (1);
        engine.qualities[3].store (2); // every piece may take the natural pitch mode
        engine.setRenderThreads (setup == &one ? 1 : threads);
        pitchPiece (engine, tomPiece, 3.0f, 1);
        pitchPiece (engine, sixPiece, 3.0f, 1);
        engine.renderChunk (nullptr, 0, setup->pointers.data(), block); // takes up the pieces
    }
    const auto startAll = [&] (Setup& setup)
    {
        auto& engine = *setup.engine;
        engine.silence();
        PreparedPiece* tom = engine.pieceSlots[tomPiece].load();
        PreparedPiece* six = engine.pieceSlots[sixPiece].load();
        for (int v = 0; v < slots; ++v)
            engine.startNaturalHit (*tom, tomPiece, 0, 0, 0, 0, -1, 0.01f, false);
        for (int v = 0; v < voices; ++v)
            engine.startVoice (*six, sixPiece, 0, six->articulations[0].alterations[0].layers[0].takes[0],
                               0.01f);
    };
    startAll (one);
    startAll (spread);
    double oneSeconds = 0.0, spreadSeconds = 0.0;
    for (auto _ : state)
    {
        for (auto* setup : {&one, &spread})
        {
            auto& engine = *setup->engine;
            if (engine.activeNaturalSlots (*engine.pieceSlots[tomPiece].load()) < slots ||
                engine.activeVoiceCount < voices)
            {
                state.PauseTiming();
                startAll (*setup);
                state.ResumeTiming();
            }
            const auto begin = std::chrono::steady_clock::now();
            engine.renderChunk (nullptr, 0, setup->pointers.data(), block);
            (setup == &one ? oneSeconds : spreadSeconds) +=
                std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
            benchmark::DoNotOptimize (setup->outputs[0][0]);
        }
    }
    const auto iterations = (double)std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["one thread budget%"] = budgetPercent (state, oneSeconds);
    state.counters["spread budget%"] = budgetPercent (state, spreadSeconds);
    state.counters["speed-up"] = spreadSeconds > 0.0 ? oneSeconds / spreadSeconds : 0.0;
    state.counters["spread blocks%"] = 100.0 * (double)spread.engine->render.spreadSegments / iterations;
    const auto* pool = spread.engine->streamPool.get();
    state.counters["pitch jobs"] = pool != nullptr ? (double)pool->count - pool->freeJobCount : 0.0;
}

// One more hit of the tom into a bank where `ringing` slots sound: the start's ducking and band
// masking read the band power of every ringing slot over the new slot's length.
void naturalStart (benchmark::State& state)
{
    const int ringing = (int)state.range (0);
    Setup natural (false, true);
    natural.engine->renderChunk (nullptr, 0, natural.pointers.data(), block); // takes up the pieces
    PreparedPiece* prepared = natural.engine->pieceSlots[tomPiece].load();
    double seconds = 0.0;
    for (auto _ : state)
    {
        natural.engine->silence();
        for (int v = 0; v < ringing; ++v)
            natural.engine->startNaturalHit (*prepared, tomPiece, 0, 0, 0, 0, -1, 0.01f, false);
        natural.engine->renderChunk (nullptr, 0, natural.pointers.data(), block);
        const auto begin = std::chrono::steady_clock::now();
        natural.engine->startNaturalHit (*prepared, tomPiece, 0, 0, 0, 0, -1, 0.01f, false);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime (took);
        seconds += took;
    }
    state.counters["budget%"] = budgetPercent (state, seconds);
    state.counters["x floor"] = floorMultiple (state, seconds, 1, 3); // one start of the tom's three stems
}

void subBlock (benchmark::State& state)
{
    const int voices = (int)state.range (0);
    const int stems = (int)state.range (1);
    const int quality = (int)state.range (2); // 0: speed 1
    const bool pitched = quality != 0;
    const bool streamed = state.range (3) != 0;
    Setup setup (streamed, false, std::max (quality, 1));
    const int piece = stems == 1 ? 0 : 1;
    setup.engine->mixState.piecePitch[(std::size_t)piece].store (pitched ? 3.0f : 0.0f);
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
    state.counters["x floor"] = floorMultiple (state, seconds, voices, stems);
    state.SetLabel (std::string (pitched ? "pitched q" + std::to_string (quality) : "speed 1") +
                    (streamed ? ", streamed" : ", head"));
}

// Pitched quality 3 in the 256-bit form (AVX2 and FMA) on any processor: what a processor without
// AVX-512 runs, beside the form this one picks.
void subBlockWithout512 (benchmark::State& state)
{
    allowAvx512Reads (false);
    subBlock (state);
    allowAvx512Reads (true);
    state.SetLabel (state.range (3) != 0 ? "pitched q3, streamed, 256-bit" : "pitched q3, head, 256-bit");
}

// The floor itself, timed as the cases are and first: the cases after it give their multiples of it.
void multiplyAdd (benchmark::State& state)
{
    const int voices = (int)state.range (0);
    const int stems = (int)state.range (1);
    std::vector<float> source ((std::size_t)block * 8, 0.25f), bus ((std::size_t)block, 0.0f);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        halvek::bench::multiplyAddBlock (source, bus, voices, stems);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    }
    state.counters["budget%"] = budgetPercent (state, seconds);
    if (state.iterations() > 0)
        measuredFloors()[{voices, stems}] = seconds / (double)state.iterations();
}

void renderArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"voices", "stems", "quality", "streamed"}); // quality 0: unpitched
    for (const int voices : {16, 64, 256})
        for (const int stems : {1, 6})
            for (const int quality : {0, 1, 3})
                for (const int streamed : {0, 1})
                    b->Args ({voices, stems, quality, streamed});
}

void floorArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"voices", "stems"});
    for (const int voices : {16, 64, 256})
        for (const int stems : {1, 6})
            b->Args ({voices, stems});
}
} // namespace

BENCHMARK (multiplyAdd)->Apply (floorArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (subBlock)->Apply (renderArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (subBlockWithout512)
    ->ArgNames ({"voices", "stems", "quality", "streamed"})
    ->Args ({256, 6, 3, 0})
    ->Args ({256, 6, 3, 1})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (naturalSlots)
    ->ArgNames ({"slots", "pitched"})
    ->ArgsProduct ({{16, 64}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (naturalStart)
    ->ArgName ("ringing")
    ->Arg (16)
    ->Arg (63)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pitchedSpread)->ArgName ("threads")->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
