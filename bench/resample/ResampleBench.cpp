// Resampled reading: frames per second at each quality and at speed exactly 1, and six rows of a
// take read together, beside a plain multiply-add over the same number of frames in the same run.
#include "sampler/engine/SampleCursor.h"
#include "sampler/engine/SincTable.h"
#include "sampler/samples/ConvertSamples.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using namespace halvek::sampler;

constexpr int block = 512;
constexpr int sampleFrames = 96000;

// A stereo sample held wholly in memory, stored as 24-bit heads like a loaded kit sample.
const SampleData& benchSample()
{
    static const SampleData sample = []
    {
        SampleData s;
        s.rate = 48000;
        s.frames = sampleFrames;
        s.channelCount = 2;
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> tone (sampleFrames);
            for (int i = 0; i < sampleFrames; ++i)
                tone[(std::size_t)i] = (float)(0.8 * std::sin (0.05 * (c + 1) * i) * std::exp (-i / 40000.0));
            auto& channel = s.channels.emplace_back();
            convertSamples (channel, tone.data(), sampleFrames, SampleData::int24Format, nullptr);
        }
        return s;
    }();
    return sample;
}

void readAt (benchmark::State& state, int quality, double speed)
{
    const auto& sample = benchSample();
    // The quality's set, built here: sincTables() holds only the sets already built, and a cursor
    // without a table reads with the cubic weights.
    const auto* table = chooseSincTable (sincTableSet (quality), speed);
    std::vector<float> left (block), right (block), scratch (2 * (std::size_t) (block * 4 + 128));
    float* outputs[] = {left.data(), right.data()};
    SampleCursor cursor{&sample, table, speed, 0.0};
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        if (cursor.position + block * speed >= sampleFrames)
            cursor.position = speed == 1.0 ? 0.0 : 0.25;
        renderResampled (cursor, outputs, block, scratch.data(), nullptr);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        frames += block;
    }
    state.SetItemsProcessed (frames);
}

void BM_ResampleCubic (benchmark::State& state)
{
    readAt (state, 0, 1.37);
}
void BM_ResampleQuality1 (benchmark::State& state)
{
    readAt (state, 1, 1.37);
}
void BM_ResampleQuality2 (benchmark::State& state)
{
    readAt (state, 2, 1.37);
}
void BM_ResampleQuality3 (benchmark::State& state)
{
    readAt (state, 3, 1.37);
}
void BM_ResampleSpeedOne (benchmark::State& state)
{
    readAt (state, 2, 1.0);
}

// A take's stems read together, as a pitched voice reads them: three stereo cursors at one
// position and speed, six rows sharing each frame's kernel. Frames counted per row.
void readTogetherAt (benchmark::State& state, int quality, double speed)
{
    const auto& sample = benchSample();
    const auto* table = chooseSincTable (sincTableSet (quality), speed);
    constexpr int stems = 3;
    std::vector<float> out ((std::size_t) (2 * stems * block));
    std::array<SampleCursor, stems> cursors;
    std::array<ResampledRead, stems> reads;
    std::int64_t scratchFloats = 0;
    for (int r = 0; r < stems; ++r)
    {
        cursors[(std::size_t)r] = SampleCursor{&sample, table, speed, 0.25};
        reads[(std::size_t)r].cursor = &cursors[(std::size_t)r];
        reads[(std::size_t)r].outputs[0] = out.data() + (std::size_t) (2 * r * block);
        reads[(std::size_t)r].outputs[1] = out.data() + (std::size_t) ((2 * r + 1) * block);
        // A frame more for a later position's span, rounded up to a line.
        scratchFloats += resampleScratchFloats (cursors[(std::size_t)r], block) + 32;
    }
    std::vector<float> scratch ((std::size_t)scratchFloats);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        if (cursors[0].position + block * speed >= sampleFrames)
            for (auto& cursor : cursors)
                cursor.position = 0.25;
        renderResampledTogether (reads.data(), stems, block, scratch.data());
        benchmark::DoNotOptimize (out.data());
        frames += 2 * stems * block;
    }
    state.SetItemsProcessed (frames);
}

void BM_ResampleQuality1SixRows (benchmark::State& state)
{
    readTogetherAt (state, 1, 1.189207115);
}
void BM_ResampleQuality3SixRows (benchmark::State& state)
{
    readTogetherAt (state, 3, 1.189207115);
}

// The floor: one multiply-add per frame and channel over the same frames.
void BM_PlainMultiplyAdd (benchmark::State& state)
{
    std::vector<float> inLeft (block, 0.5f), inRight (block, 0.25f), left (block), right (block);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            left[(std::size_t)i] += inLeft[(std::size_t)i] * 0.999f;
            right[(std::size_t)i] += inRight[(std::size_t)i] * 0.999f;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        frames += block;
    }
    state.SetItemsProcessed (frames);
}

BENCHMARK (BM_PlainMultiplyAdd);
BENCHMARK (BM_ResampleSpeedOne);
BENCHMARK (BM_ResampleCubic);
BENCHMARK (BM_ResampleQuality1);
BENCHMARK (BM_ResampleQuality2);
BENCHMARK (BM_ResampleQuality3);
BENCHMARK (BM_ResampleQuality1SixRows);
BENCHMARK (BM_ResampleQuality3SixRows);
} // namespace

BENCHMARK_MAIN();
