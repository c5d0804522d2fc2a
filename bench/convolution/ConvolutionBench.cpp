// Cost per sample of PartitionedConvolver::process next to the floor of FFT convolution: one
// overlap-save transform pair over the whole response (latency of a whole response, so not usable
// live). The partitioned benchmarks report their cost as a ratio to that floor.
#include "fx/reverb/PartitionedConvolver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using halvek::AlignedFloats;
using halvek::RealFft;
using halvek::fx::PartitionedConvolver;

std::vector<float> decayingNoise (int length)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t)length);
    for (int i = 0; i < length; ++i)
        x[(std::size_t)i] = uniform (random) * (float)std::pow (10.0, -3.0 * i / length);
    return x;
}

int responseLength (int milliseconds)
{
    return 48 * milliseconds;
}

// Overlap-save with one partition as long as the response: per block of L samples one forward
// transform, one spectral product and one inverse transform of size 2·L (rounded to a power of 2).
class WholeFft
{
public:
    explicit WholeFft (const std::vector<float>& h)
    {
        size = 2;
        while (size < 2 * (int)h.size())
            size *= 2;
        block = size / 2;
        fft = &RealFft::forSize (size);
        const int stride = fft->alignedStride();
        response = AlignedFloats ((std::size_t)stride);
        accumulator = AlignedFloats ((std::size_t)stride);
        input = AlignedFloats ((std::size_t)stride);
        window = AlignedFloats ((std::size_t)size);
        out = AlignedFloats ((std::size_t)size);
        AlignedFloats padded ((std::size_t)size);
        std::copy (h.begin(), h.end(), padded.data());
        fft->forward (padded.data(), response.data());
    }

    // One block of `block` samples through the whole response.
    void run (const float* x) noexcept
    {
        std::copy (window.data() + block, window.data() + size, window.data());
        std::copy (x, x + block, window.data() + block);
        fft->forward (window.data(), input.data());
        accumulator.clear();
        RealFft::multiplyAccumulate (input.data(), response.data(), accumulator.data(), size / 2 + 1,
                                     1.0f / (float)size);
        fft->inverse (accumulator.data(), out.data());
        benchmark::DoNotOptimize (out.data()[size - 1]);
    }

    int block = 0;

private:
    int size = 0;
    const RealFft* fft = nullptr;
    AlignedFloats response, accumulator, input, window, out;
};

double wholeFftNanosecondsPerSample (const std::vector<float>& h)
{
    WholeFft whole (h);
    std::vector<float> x ((std::size_t)whole.block, 0.25f);
    const int rounds = std::max (4, (1 << 21) / whole.block);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        whole.run (x.data());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / ((double)rounds * whole.block);
}

void partitioned (benchmark::State& state)
{
    const auto h = decayingNoise (responseLength ((int)state.range (0)));
    const int block = (int)state.range (1);
    PartitionedConvolver convolver;
    const float* data = h.data();
    const int length = (int)h.size();
    convolver.init (&data, &length, 1, 0.0f);
    std::vector<float> in ((std::size_t)block, 0.25f), out ((std::size_t)block);
    float* o = out.data();
    double spent = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        convolver.process (in.data(), &o, block);
        spent += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        samples += block;
        benchmark::DoNotOptimize (out.data()[0]);
    }
    state.SetItemsProcessed (samples);
    state.counters["ns_per_sample"] = spent / (double)samples;
    state.counters["ratio_to_whole_fft"] = spent / (double)samples / wholeFftNanosecondsPerSample (h);
}

void wholeFft (benchmark::State& state)
{
    const auto h = decayingNoise (responseLength ((int)state.range (0)));
    WholeFft whole (h);
    std::vector<float> x ((std::size_t)whole.block, 0.25f);
    for (auto _ : state)
        whole.run (x.data());
    state.SetItemsProcessed (state.iterations() * whole.block);
}

BENCHMARK (partitioned)
    ->ArgNames ({"ms", "block"})
    ->Args ({400, 64})
    ->Args ({400, 512})
    ->Args ({5000, 64})
    ->Args ({5000, 512});
BENCHMARK (wholeFft)->ArgNames ({"ms"})->Arg (400)->Arg (5000);
} // namespace

BENCHMARK_MAIN();
