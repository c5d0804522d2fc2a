// A fade lane over one 512-frame block: the level stepped down frame by frame by subtraction (the
// render before) and as a line on the bit patterns (`stepLevelDown`), through a 100 ms fade at
// 48 kHz from a level of 1, each run taking the next block of the fade.
#include "sampler/render/FadeSteps.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace
{
// Named apart: the benchmark program may be built as one unit with the render's.
namespace fadebench
{
constexpr int blockFrames = 512;
constexpr int fadeFrames = 4800;

template <typename StepBlock> void runFade (benchmark::State& state, StepBlock stepBlock)
{
    alignas (64) std::array<float, blockFrames> lane{};
    const float step = 1.0f / (float)fadeFrames;
    float level = 1.0f;
    int done = 0;
    for (auto _ : state)
    {
        level = stepBlock (level, step, lane.data());
        benchmark::DoNotOptimize (lane.data());
        benchmark::ClobberMemory();
        if ((done += blockFrames) + blockFrames > fadeFrames)
        {
            level = 1.0f;
            done = 0;
        }
    }
    state.SetItemsProcessed ((std::int64_t)state.iterations() * blockFrames);
}

void fadeBySubtraction (benchmark::State& state)
{
    runFade (state,
             [] (float level, float step, float* lane)
             {
                 for (int i = 0; i < blockFrames; ++i)
                 {
                     lane[i] = level;
                     level -= step;
                 }
                 return level;
             });
}

void fadeAsLine (benchmark::State& state)
{
    runFade (state, [] (float level, float step, float* lane)
             { return halvek::sampler::stepLevelDown (level, step, lane, blockFrames); });
}
} // namespace fadebench
} // namespace

BENCHMARK (fadebench::fadeBySubtraction);
BENCHMARK (fadebench::fadeAsLine);
