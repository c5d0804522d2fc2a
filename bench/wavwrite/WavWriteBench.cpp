// Writing a render's output pair: ten seconds of 48 kHz stereo in 512-frame float blocks into a
// 24-bit WAV file, through the render tool's writer and through JUCE's; frames per second of each.
#include "tools/support/WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int block = 512;
constexpr int blocks = 48000 * 10 / block;

// A decaying tone in each channel, at levels a mix reaches.
const std::vector<std::vector<float>>& benchAudio()
{
    static const auto audio = []
    {
        std::vector<std::vector<float>> channels (2, std::vector<float> ((std::size_t)block * blocks));
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < channels[c].size(); ++i)
                channels[c][i] = (float)(0.7 * std::sin (0.013 * (double)(c + 1) * (double)i) *
                                         std::exp (-(double)(i % 48000) / 12000.0));
        return channels;
    }();
    return audio;
}

void ownWriter (benchmark::State& state)
{
    const auto& audio = benchAudio();
    const juce::TemporaryFile out (".wav");
    for (auto _ : state)
    {
        halvek::tools::WavFileWriter writer (out.getFile(), 2, 48000.0);
        for (int b = 0; b < blocks; ++b)
        {
            const float* pair[] = {audio[0].data() + b * block, audio[1].data() + b * block};
            writer.write (pair, block);
        }
        writer.complete();
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t)block * blocks);
}
BENCHMARK (ownWriter)->Unit (benchmark::kMillisecond);

void juceWriter (benchmark::State& state)
{
    const auto& audio = benchAudio();
    const juce::TemporaryFile out (".wav");
    for (auto _ : state)
    {
        out.getFile().deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (out.getFile()), 48000.0, 2, 24, {}, 0));
        for (int b = 0; b < blocks; ++b)
        {
            const float* pair[] = {audio[0].data() + b * block, audio[1].data() + b * block};
            writer->writeFromFloatArrays (pair, 2, block);
        }
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t)block * blocks);
}
BENCHMARK (juceWriter)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
