// What the effect benchmarks share: a stereo block of programme at 48 kHz, the measuring loop
// (allocation count, which must read 0, and nanoseconds per stereo sample), a plain gain as the
// floor, and a catalogue kind run through the render's protocol.
#pragma once

#include "fx/catalogue/InsertCatalogue.h"
#include "fx/module/RunModule.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace halvek::bench
{
inline constexpr int block = 512;
inline constexpr double rate = 48000.0;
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
    float* channels[2]{nullptr, nullptr};
    float* const* pointers()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
};

// Runs `step` once per iteration (one block) inside the allocation counter and reports the
// allocations and the nanoseconds per sample.
template <typename Step> void measureBlocks (benchmark::State& state, Step&& step)
{
    halvek::test::AllocationCounter counter;
    counter.arm();
    for (auto _ : state)
        step();
    counter.disarm();
    state.counters["allocations"] = (double)counter.counted().total();
    state.counters["ns_per_sample"] = benchmark::Counter (
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

inline void plainGain (benchmark::State& state)
{
    Stereo audio;
    measureBlocks (state,
                   [&]
                   {
                       for (int i = 0; i < block; ++i)
                       {
                           audio.left[(std::size_t)i] *= 0.999f;
                           audio.right[(std::size_t)i] *= 0.999f;
                       }
                       benchmark::DoNotOptimize (audio.left.data());
                   });
}

// A kind created through the catalogue with `settings`, prepared at `sampleRate`; `changedParam`
// >= 0 alternates that parameter between a and b every block (a glide or an update).
inline void runCatalogueKind (benchmark::State& state, const std::string& key, const Settings& settings,
                              int changedParam = -1, float a = 0.0f, float b = 0.0f, double sampleRate = rate)
{
    auto module = fx::findInsertKind (key)->create();
    for (const auto& [index, value] : settings)
        module->setParam (index, value);
    module->prepare (sampleRate, block);
    Stereo audio;
    bool flip = false;
    measureBlocks (state,
                   [&]
                   {
                       if (changedParam >= 0)
                           module->setParam (changedParam, (flip = !flip) ? a : b);
                       fx::runModule (*module, {}, audio.left.data(), audio.right.data(), block);
                       benchmark::DoNotOptimize (audio.left.data());
                   });
}
} // namespace halvek::bench
