// Nanoseconds per stereo sample at 48 kHz in blocks of 512 for the model-based tone inserts,
// created through the catalogue and run through the render's protocol: tube_drive per mode,
// fet_output, tape per voicing, magneto per quality with all four branches clipping (steady, and
// gliding so its circuits are rebuilt every block), the DK build of the magneto's full circuit,
// and a plain gain as the floor. "allocations" must read 0.
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/dsp/DkModel.h"
#include "fx/module/RunModule.h"
#include "fx/tone/MagnetoCircuit.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace halvek::fx;

constexpr int block = 512;
constexpr double rate = 48000.0;
using Settings = std::vector<std::pair<int, float>>;

struct Stereo
{
    std::vector<float> left, right;
    Stereo() : left (block), right (block)
    {
        for (int i = 0; i < block; ++i)
        {
            left[(std::size_t)i] = 0.5f * std::sin (0.05f * (float)i);
            right[(std::size_t)i] = 0.4f * std::sin (0.031f * (float)i);
        }
    }
};

void perSample (benchmark::State& state)
{
    state.counters["ns_per_sample"] = benchmark::Counter (
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `changedParam` >= 0 alternates that parameter between a and b every block.
void runKind (benchmark::State& state, const std::string& key, const Settings& settings,
              int changedParam = -1, float a = 0.0f, float b = 0.0f)
{
    auto module = findInsertKind (key)->create();
    for (const auto& [index, value] : settings)
        module->setParam (index, value);
    module->prepare (rate, block);
    Stereo audio;
    halvek::test::AllocationCounter counter;
    counter.arm();
    bool flip = false;
    for (auto _ : state)
    {
        if (changedParam >= 0)
            module->setParam (changedParam, (flip = !flip) ? a : b);
        runModule (*module, {}, audio.left.data(), audio.right.data(), block);
        benchmark::DoNotOptimize (audio.left.data());
    }
    counter.disarm();
    state.counters["allocations"] = (double)counter.counted().total();
    perSample (state);
}

void plainGain (benchmark::State& state)
{
    Stereo audio;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            audio.left[(std::size_t)i] *= 0.999f;
            audio.right[(std::size_t)i] *= 0.999f;
        }
        benchmark::DoNotOptimize (audio.left.data());
    }
    perSample (state);
}

void tubeDrive (benchmark::State& s)
{
    runKind (s, "tube_drive", {{0, 0.7f}, {1, (float)s.range (0)}, {2, -0.3f}});
}
void fetOutput (benchmark::State& s)
{
    runKind (s, "fet_output", {{0, 9}});
}
void tape (benchmark::State& s)
{
    runKind (s, "tape", {{0, 12}, {1, 0.3f}, {3, (float)s.range (0)}});
}

// All three bands and the overall branch clipping.
Settings magnetoClipping (int quality)
{
    return {{0, 12}, {4, 0},  {6, 6},  {8, 0},  {10, 6},
            {12, 0}, {14, 6}, {16, 2}, {17, 3}, {21, (float)quality}};
}
void magnetoSteady (benchmark::State& s)
{
    runKind (s, "magneto", magnetoClipping ((int)s.range (0)));
}
void magnetoGliding (benchmark::State& s)
{
    runKind (s, "magneto", magnetoClipping ((int)s.range (0)), 9, 700.0f, 1400.0f);
}

void magnetoCircuitBuild (benchmark::State& state)
{
    MagnetoSettings settings;
    settings.overallMode = MagnetoSettings::tilt;
    Netlist net;
    DkModel model;
    bool flip = false;
    for (auto _ : state)
    {
        settings.freq[1] = (flip = !flip) ? 900.0 : 1100.0;
        magneto::fillFull (net, settings);
        benchmark::DoNotOptimize (buildDkModel (net, 1.0 / (4.0 * rate), model));
    }
}
} // namespace

BENCHMARK (plainGain);
BENCHMARK (tubeDrive)->ArgName ("mode")->DenseRange (0, 1);
BENCHMARK (fetOutput);
BENCHMARK (tape)->ArgName ("voicing")->DenseRange (0, 1);
BENCHMARK (magnetoSteady)->ArgName ("quality")->DenseRange (0, 2);
BENCHMARK (magnetoGliding)->ArgName ("quality")->DenseRange (0, 2);
BENCHMARK (magnetoCircuitBuild);
BENCHMARK_MAIN();
