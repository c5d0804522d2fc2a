// One 512-frame block of a tracked voice's band gains at 48 kHz, as the voice render runs it: the
// lanes' three-split crossovers over sixteen 32-frame runs, each run with its own band offsets.
// "lanes" is the voice's lane count (6 for a voice of six mono microphones); the one-lane loop is
// the render before lanes ran together, fittingRegister one voice's lanes together (as voiceByVoice
// below), voicesTogether the render now, the lanes of a segment's tracked voices in one pass;
// "multiplyAdd" is the floor over the same frames.
#include "sampler/dsp/CrossoverLanes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using halvek::sampler::Crossover;

constexpr int blockFrames = 512;
constexpr int runFrames = 32;
constexpr int runs = blockFrames / runFrames;

// Lanes of quiet noise from `seed`, each with its three-split crossover at 48 kHz; the pointer
// lists name them in order. `splitters` and `lanes` hold `count` entries and are not resized later.
struct LaneSet
{
    std::vector<Crossover> splitters;
    std::vector<std::vector<float>> lanes;
    std::vector<Crossover*> splitterOf;
    std::vector<float*> laneOf;

    LaneSet (std::size_t count, std::uint32_t seed)
        : splitters (count), lanes (count, std::vector<float> (blockFrames))
    {
        const std::array<float, 3> frequencies{500.0f, 2000.0f, 8000.0f};
        std::uint32_t noise = seed;
        for (std::size_t l = 0; l < count; ++l)
        {
            splitters[l].prepare (frequencies.data(), 3, 48000.0);
            for (auto& x : lanes[l])
            {
                noise = noise * 1664525u + 1013904223u;
                x = 1e-3f * ((float)(noise >> 8) / 8388608.0f - 1.0f);
            }
            splitterOf.push_back (&splitters[l]);
            laneOf.push_back (lanes[l].data());
        }
    }
};

struct Voice : LaneSet
{
    std::array<int, runs> ends{};
    std::array<std::array<float, 4>, runs> offsets{};

    explicit Voice (int count) : LaneSet ((std::size_t)count, 7)
    {
        for (int r = 0; r < runs; ++r)
        {
            ends[(std::size_t)r] = (r + 1) * runFrames;
            offsets[(std::size_t)r] = {-0.01f * (float)r, 0.0f, -0.02f, 0.005f};
        }
    }
};

void setCounters (benchmark::State& state, int lanes)
{
    state.SetItemsProcessed (state.iterations() * blockFrames * lanes);
    state.counters["lanes"] = lanes;
}

void oneLaneLoop (benchmark::State& state)
{
    Voice v ((int)state.range (0));
    for (auto _ : state)
        for (std::size_t l = 0; l < v.splitters.size(); ++l)
            for (int r = 0, from = 0; r < runs; from = v.ends[(std::size_t)r++])
            {
                v.splitters[l].addBandOffsets (v.laneOf[l] + from, v.ends[(std::size_t)r] - from,
                                               v.offsets[(std::size_t)r]);
                benchmark::ClobberMemory();
            }
    setCounters (state, (int)state.range (0));
}

void lanesTogether (benchmark::State& state, int width)
{
    const int count = (int)state.range (0);
    Voice v (count);
    for (auto _ : state)
    {
        halvek::sampler::addBandOffsetsTogether (v.splitterOf.data(), v.laneOf.data(), count, v.ends.data(),
                                                 v.offsets.data(), runs, width);
        benchmark::ClobberMemory();
    }
    setCounters (state, count);
}

// Four lanes per register in the AVX encoding where the processor has AVX.
void fourLanesPerRegister (benchmark::State& state)
{
    lanesTogether (state, 4);
}

// Four lanes per register in the SSE2 kernel, whatever the processor.
void fourLanesSse2 (benchmark::State& state)
{
    lanesTogether (state, halvek::sampler::sse2LaneGroup);
}

// The widest register, fused where the processor has FMA.
void widestRegister (benchmark::State& state)
{
    state.SetLabel (std::to_string (halvek::sampler::widestLaneGroup()) + " lanes per register");
    lanesTogether (state, halvek::sampler::widestLaneGroup());
}

// The widest register, fused, on sixteen registers even where the processor has AVX-512's
// thirty-two (the kernel of processors with AVX2 and FMA alone).
void widestRegisterSixteen (benchmark::State& state)
{
    state.SetLabel (std::to_string (halvek::sampler::widestLaneGroup()) + " lanes per register");
    lanesTogether (state, halvek::sampler::widestLaneGroup() + halvek::sampler::sixteenRegisters);
}

// The widest register without fused multiply-add.
void widestRegisterUnfused (benchmark::State& state)
{
    state.SetLabel (std::to_string (halvek::sampler::widestLaneGroup()) + " lanes per register");
    lanesTogether (state, halvek::sampler::widestLaneGroup() + halvek::sampler::unfusedLanes);
}

// The kernel the render picks for the lane count.
void fittingRegister (benchmark::State& state)
{
    lanesTogether (state, 0);
}

// Several tracked voices of six lanes in one segment, each voice's 32-frame runs at its own phase
// (its frames since its start): voice by voice, six lanes to a register, as the render ran them
// alone, or all their lanes in groups of sixteen (eight in the render before), each group's runs
// merged, as the render now runs them together. "voices" is the number of voices.
struct Voices : LaneSet
{
    static constexpr int lanesPerVoice = 6;
    std::vector<std::vector<int>> ends;                     // per voice
    std::vector<std::vector<std::array<float, 4>>> offsets; // per voice and run

    explicit Voices (int voices) : LaneSet ((std::size_t) (voices * lanesPerVoice), 11)
    {
        for (int v = 0; v < voices; ++v)
        {
            const int phase = (v * 11) % runFrames;
            ends.emplace_back();
            offsets.emplace_back();
            for (int end = runFrames - phase; end < blockFrames + runFrames; end += runFrames)
            {
                ends.back().push_back (std::min (end, blockFrames));
                offsets.back().push_back ({-0.01f * (float)(end / runFrames), 0.0f, -0.02f, 0.005f});
            }
        }
    }
};

void voiceByVoice (benchmark::State& state)
{
    const int voices = (int)state.range (0);
    Voices v (voices);
    for (auto _ : state)
    {
        for (int k = 0; k < voices; ++k)
        {
            const auto first = (std::size_t) (k * Voices::lanesPerVoice);
            halvek::sampler::addBandOffsetsTogether (v.splitterOf.data() + first, v.laneOf.data() + first,
                                                     Voices::lanesPerVoice, v.ends[(std::size_t)k].data(),
                                                     v.offsets[(std::size_t)k].data(),
                                                     (int)v.ends[(std::size_t)k].size());
        }
        benchmark::ClobberMemory();
    }
    setCounters (state, voices * Voices::lanesPerVoice);
}

void voicesInGroups (benchmark::State& state, int groupLanes)
{
    constexpr int mostLanes = 16;
    const int voices = (int)state.range (0);
    const int count = voices * Voices::lanesPerVoice;
    Voices v (voices);
    std::vector<int> ends (mostLanes * (runs + 1));
    std::vector<std::array<float, 4>> table (ends.size() * mostLanes);
    for (auto _ : state)
    {
        for (int first = 0; first < count; first += groupLanes)
        {
            const int group = std::min (groupLanes, count - first);
            std::array<std::size_t, mostLanes> at{};
            int merged = 0;
            for (int end = 0; end < blockFrames;)
            {
                end = blockFrames;
                for (int l = 0; l < group; ++l)
                    end = std::min (
                        end, v.ends[(std::size_t) ((first + l) / Voices::lanesPerVoice)][at[(std::size_t)l]]);
                for (int l = 0; l < group; ++l)
                {
                    const auto voice = (std::size_t) ((first + l) / Voices::lanesPerVoice);
                    table[(std::size_t) (merged * group + l)] = v.offsets[voice][at[(std::size_t)l]];
                    if (v.ends[voice][at[(std::size_t)l]] == end)
                        ++at[(std::size_t)l];
                }
                ends[(std::size_t)merged++] = end;
            }
            halvek::sampler::addLaneBandOffsetsTogether (v.splitterOf.data() + first, v.laneOf.data() + first,
                                                         group, ends.data(), table.data(), merged);
        }
        benchmark::ClobberMemory();
    }
    setCounters (state, count);
}

void voicesTogether (benchmark::State& state)
{
    voicesInGroups (state, 16);
}

void voicesEightAtATime (benchmark::State& state)
{
    voicesInGroups (state, 8);
}

// Sixteen lanes to a 512-bit register where the processor has AVX-512 (else the widest kernel).
void sixteenLanesPerRegister (benchmark::State& state)
{
    lanesTogether (state, halvek::sampler::sixteenLanes);
}

void multiplyAdd (benchmark::State& state)
{
    Voice v ((int)state.range (0));
    std::vector<float> out (blockFrames);
    for (auto _ : state)
    {
        for (const float* x : v.laneOf)
            for (int i = 0; i < blockFrames; ++i)
                out[(std::size_t)i] += 0.5f * x[i];
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, (int)state.range (0));
}
} // namespace

BENCHMARK (multiplyAdd)->ArgName ("lanes")->Arg (6)->Arg (8);
BENCHMARK (oneLaneLoop)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (fourLanesSse2)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (fourLanesPerRegister)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (widestRegister)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (widestRegisterSixteen)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (widestRegisterUnfused)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8);
BENCHMARK (sixteenLanesPerRegister)->ArgName ("lanes")->Arg (8)->Arg (12)->Arg (16);
BENCHMARK (fittingRegister)->ArgName ("lanes")->Arg (2)->Arg (6)->Arg (8)->Arg (12)->Arg (16);
BENCHMARK (voiceByVoice)->ArgName ("voices")->Arg (2)->Arg (4)->Arg (6);
BENCHMARK (voicesEightAtATime)->ArgName ("voices")->Arg (2)->Arg (4)->Arg (6);
BENCHMARK (voicesTogether)->ArgName ("voices")->Arg (2)->Arg (4)->Arg (6);
BENCHMARK_MAIN();
