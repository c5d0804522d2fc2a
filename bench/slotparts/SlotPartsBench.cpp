// One 512-frame block of a natural slot's channels: the split into its low-pass and band (8
// channels, as a piece with close, overhead, room and far microphones has) and the grid mix of one
// channel, beside a plain multiply-add over the same frames.
#include "sampler/render/SlotParts.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace
{
using namespace halvek::sampler;
constexpr int frames = 512;

struct Channels
{
    std::vector<std::vector<float>> buffers;
    std::vector<std::array<float, 4>> split;
    std::vector<std::array<double, 8>> band;
    std::vector<SlotChannelSplit> lanes;

    explicit Channels (int count)
        : buffers ((std::size_t)count * 3, std::vector<float> (frames)), split ((std::size_t)count),
          band ((std::size_t)count)
    {
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.3f);
        for (int c = 0; c < count; ++c)
        {
            auto& in = buffers[(std::size_t)c * 3];
            for (auto& x : in)
                x = noise (random);
            lanes.push_back ({in.data(), buffers[(std::size_t)c * 3 + 1].data(),
                              buffers[(std::size_t)c * 3 + 2].data(), &split[(std::size_t)c],
                              &band[(std::size_t)c]});
        }
    }
};

// Third argument: 0 for the widest kernel the processor runs (fused where it has FMA, with AVX-512
// where it has that), 1 for the SSE2 kernel, 2 for the unfused AVX one, 3 for the fused one with
// sixteen 256-bit registers.
SplitKernel kernelOf (std::int64_t argument)
{
    constexpr SplitKernel kernels[] = {SplitKernel::widest, SplitKernel::sse2, SplitKernel::avx,
                                       SplitKernel::fma};
    return kernels[argument];
}

void split (benchmark::State& state)
{
    const int count = (int)state.range (0);
    const auto kernel = kernelOf (state.range (2));
    const bool withBand = state.range (1) != 0;
    const SplitLowpass lowpass = designSplitLowpass (1500.0f, 48000.0);
    Bandpass bandpass{};
    designBandpass (bandpass, 60.0, 116.0, 48000.0);
    Channels channels (count);
    for (auto _ : state)
    {
        splitSlotChannels (lowpass, withBand ? &bandpass : nullptr, channels.lanes.data(), count, frames,
                           kernel);
        benchmark::DoNotOptimize (channels.buffers.data());
    }
    state.SetItemsProcessed (state.iterations() * count * frames);
}
BENCHMARK (split)
    ->ArgsProduct ({{1, 4, 5, 8, 16}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames ({"channels", "band", "kernel"});

// Argument: the kernel, as for the split.
void mix (benchmark::State& state)
{
    const auto kernel = kernelOf (state.range (0));
    Channels channels (1);
    std::vector<float> out (frames);
    std::vector<SlotGainRow> gains (SlotGrid::maxPoints, SlotGainRow{0.5f, 0.25f, 0.125f});
    SlotChannelMix m;
    m.in = channels.lanes[0].in;
    m.lowpass = channels.lanes[0].lowpass;
    m.band = channels.lanes[0].band;
    m.gains = gains.data();
    for (auto _ : state)
    {
        mixSlotChannel (m, out.data(), 7, frames, kernel);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * frames);
}
BENCHMARK (mix)->Arg (0)->Arg (1)->Arg (2)->ArgName ("kernel");

// The split of a slot's channels and the grid mix of each into its stem: first argument the
// channels, second 1 with the band, third 1 for the one pass (split and mix fused where the widest
// kernel is AVX-512's), 0 for the split and then each channel's mix.
void splitAndMix (benchmark::State& state)
{
    const int count = (int)state.range (0);
    const bool withBand = state.range (1) != 0;
    const bool fused = state.range (2) != 0;
    const SplitLowpass lowpass = designSplitLowpass (1500.0f, 48000.0);
    Bandpass bandpass{};
    designBandpass (bandpass, 60.0, 116.0, 48000.0);
    Channels channels (count);
    std::vector<std::vector<float>> stems ((std::size_t)count, std::vector<float> (frames));
    // Gains that move from grid point to grid point, as under a duck.
    std::vector<SlotGainRow> gains (SlotGrid::maxPoints);
    for (std::size_t p = 0; p < gains.size(); ++p)
        gains[p] = {0.5f - 0.01f * (float)p, 0.25f + 0.01f * (float)p, 0.125f};
    std::vector<SlotChannelOut> outs;
    for (auto& stem : stems)
        outs.push_back ({stem.data(), gains.data()});
    for (auto _ : state)
    {
        if (fused)
            splitAndMixSlotChannels (lowpass, withBand ? &bandpass : nullptr, channels.lanes.data(),
                                     outs.data(), count, 7, frames, -1, 1);
        else
        {
            splitSlotChannels (lowpass, withBand ? &bandpass : nullptr, channels.lanes.data(), count, frames);
            for (std::size_t c = 0; c < (std::size_t)count; ++c)
                mixSlotChannel (splitChannelMix (channels.lanes[c], outs[c], withBand, -1, 1), outs[c].out, 7,
                                frames);
        }
        benchmark::DoNotOptimize (stems.data());
    }
    state.SetItemsProcessed (state.iterations() * count * frames);
}
BENCHMARK (splitAndMix)
    ->ArgsProduct ({{4, 5, 6, 7, 8}, {0, 1}, {0, 1}})
    ->ArgNames ({"channels", "band", "fused"});

// The floor: one multiply-add per frame.
void multiplyAdd (benchmark::State& state)
{
    Channels channels (1);
    std::vector<float> out (frames);
    for (auto _ : state)
    {
        const float* in = channels.lanes[0].in;
        for (int i = 0; i < frames; ++i)
            out[(std::size_t)i] += 0.5f * in[i];
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * frames);
}
BENCHMARK (multiplyAdd);
} // namespace

int main (int argc, char** argv)
{
    // As the processor renders: denormals flushed to zero in and out.
    _mm_setcsr (_mm_getcsr() | 0x8040);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
