// The band powers' one-pole follower over one 512-frame block at 48 kHz: frame by frame (the
// render before), over the whole block, and in the 32-frame pieces of a voice's grid (as a band
// tracker follows its loudest lane), beside a plain multiply-add over the same frames.
#include "sampler/dsp/PowerFollow.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Named apart: the benchmark program is built as one unit with the crossover's.
namespace powerbench
{
using halvek::sampler::PowerFollow;

constexpr int blockFrames = 512;
const float alpha = (float)(1.0 - std::exp (-1.0 / (0.03 * 48000.0)));

std::vector<float> noise()
{
    std::vector<float> x (blockFrames);
    std::uint32_t seed = 5;
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.01f * ((float)(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

void setCounters (benchmark::State& state)
{
    state.SetItemsProcessed ((std::int64_t)state.iterations() * blockFrames);
}

// Follows one block's power, `followBlock (power, x)` answering the power after it, again and again.
template <typename FollowBlock>
void followRepeatedly (benchmark::State& state, const FollowBlock& followBlock)
{
    const auto x = noise();
    float power = 0.0f;
    for (auto _ : state)
    {
        power = followBlock (power, x.data());
        benchmark::DoNotOptimize (power);
    }
    setCounters (state);
}

void powerFrameByFrame (benchmark::State& state)
{
    followRepeatedly (state, [] (float power, const float* x)
                      { return halvek::sampler::followPowerFrameByFrame (power, x, blockFrames, alpha); });
}

void powerOverTheBlock (benchmark::State& state)
{
    const PowerFollow follow (alpha);
    followRepeatedly (state,
                      [&] (float power, const float* x) { return follow.over (power, x, blockFrames); });
}

void powerOverGridPieces (benchmark::State& state)
{
    const PowerFollow follow (alpha);
    followRepeatedly (state,
                      [&] (float power, const float* x)
                      {
                          for (int i = 0; i < blockFrames; i += 32)
                              power = follow.over (power, x + i, 32);
                          return power;
                      });
}

void powerMultiplyAdd (benchmark::State& state)
{
    const auto x = noise();
    std::vector<float> out (blockFrames);
    for (auto _ : state)
    {
        for (int i = 0; i < blockFrames; ++i)
            out[(std::size_t)i] += 0.5f * x[(std::size_t)i];
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setCounters (state);
}
} // namespace powerbench
} // namespace

using namespace powerbench;
BENCHMARK (powerMultiplyAdd);
BENCHMARK (powerFrameByFrame);
BENCHMARK (powerOverTheBlock);
BENCHMARK (powerOverGridPieces);
