// Band energy profiles of takes: entries per channel, missing stems, the 60 to 160 ms window, and
// every channel against a plain one-channel loop.
#include "sampler/engine/Measurement.h"

#include "sampler/dsp/Crossover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// A sample in memory of `channels` channels at `rate`, sample i of channel c being value (c, i).
template <typename Value>
std::shared_ptr<SampleData> filledSample (int channels, int frames, double rate, Value value)
{
    auto sample = std::make_shared<SampleData>();
    sample->rate = rate;
    sample->frames = frames;
    sample->channelCount = (std::uint32_t) channels;
    for (int c = 0; c < channels; ++c)
    {
        auto& channel = sample->channels.emplace_back();
        channel.frames = frames;
        for (int i = 0; i < frames; ++i)
            channel.floats.push_back (value (c, i));
    }
    return sample;
}

std::shared_ptr<SampleData> memorySample (int channels, int frames, double frequency)
{
    return filledSample (channels, frames, 48000.0, [frequency] (int c, int i) {
        return (float) ((c + 1) * 0.3 * std::sin (2.0 * 3.14159265358979323846 * frequency * i / 48000.0));
    });
}

Piece rideWithStems (std::initializer_list<bool> stereo)
{
    Piece piece;
    piece.role = PieceRole::ride;
    for (const bool s : stereo)
    {
        Piece::Stem stem;
        stem.stereo = s;
        piece.stems.push_back (stem);
    }
    return piece;
}

TEST (BandEnergyTest, StereoFileAndMissingMonoStemGiveThreeEntriesAndTheMeanOfTwo)
{
    const auto piece = rideWithStems ({ true, false });
    const auto sample = memorySample (2, 48000, 1000.0);
    PreparedPiece::Take take;
    take.samples = { { sample.get(), 1.0, nullptr }, { nullptr, 1.0, nullptr } };
    applyBandEnergies (take, piece);
    ASSERT_EQ (take.channelBandEnergies.size(), 3u);
    EXPECT_EQ (take.channelBandEnergies[2], (PreparedPiece::BandEnergies {}));
    // A 1 kHz sine lands mostly in band 1; the second channel, twice as loud, has four times the energy.
    const auto& first = take.channelBandEnergies[0];
    EXPECT_EQ (std::max_element (first.begin(), first.end()) - first.begin(), 1);
    EXPECT_GT (first[1], 0.7f * 0.045f);
    EXPECT_NEAR (take.channelBandEnergies[1][1], 4.0f * first[1], 0.01f * first[1]);
    for (std::size_t b = 0; b < 4; ++b)
        EXPECT_FLOAT_EQ (take.bandEnergies[b], (take.channelBandEnergies[0][b] + take.channelBandEnergies[1][b]) / 2.0f);
}

TEST (BandEnergyTest, WindowIsShortenedByShortFilesAndEmptyBelowSixtyMilliseconds)
{
    const auto piece = rideWithStems ({ false });
    const auto full = memorySample (1, 9000, 4000.0);
    const auto shorter = memorySample (1, 5000, 4000.0);
    const auto tiny = memorySample (1, 2880, 4000.0);
    PreparedPiece::Take a, b, c;
    a.samples = { { full.get(), 1.0, nullptr } };
    b.samples = { { shorter.get(), 1.0, nullptr } };
    c.samples = { { tiny.get(), 1.0, nullptr } };
    const auto fullEnergy = takeBandEnergies (a, piece);
    const auto shortEnergy = takeBandEnergies (b, piece);
    EXPECT_EQ (std::max_element (fullEnergy[0].begin(), fullEnergy[0].end()) - fullEnergy[0].begin(), 2);
    EXPECT_NEAR (shortEnergy[0][2], fullEnergy[0][2], 0.01f * fullEnergy[0][2]);
    EXPECT_NE (fullEnergy[0][2], shortEnergy[0][2]);
    EXPECT_EQ (takeBandEnergies (c, piece)[0], (PreparedPiece::BandEnergies {}));
}

// Noise of `channels` channels at `rate`, one seed per sample.
std::shared_ptr<SampleData> noiseSample (int channels, int frames, double rate, std::uint32_t seed)
{
    return filledSample (channels, frames, rate, [seed] (int, int) mutable {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 8388608.0f - 1.0f;
    });
}

// The energies as one channel at a time through the splitter, summed frame by frame, from 60 ms on
// of the first 160 ms (or of the file where it is shorter).
PreparedPiece::BandEnergies plainEnergies (const SampleData& sample, std::size_t channel)
{
    const int start = (int) (0.06 * sample.rate);
    const int n = std::min (sample.frames, (int) (0.16 * sample.rate));
    PreparedPiece::BandEnergies sums {};
    if (start >= n)
        return sums;
    const std::array<float, 3> splits { 500.0f, 2000.0f, 8000.0f };
    Crossover crossover;
    crossover.prepare (splits.data(), 3, sample.rate);
    const auto span = (float) (n - start);
    float bands[4] = {};
    for (int i = 0; i < n; ++i)
    {
        crossover.process (sample.channels[channel].floats[(std::size_t) i], bands);
        if (i >= start)
            for (std::size_t b = 0; b < 4; ++b)
                sums[b] += bands[b] * bands[b] / span;
    }
    return sums;
}

// A take as a cymbal's may come: nine close and distant mono files, a stereo one, one at another
// rate, a shorter one, a tiny one and a missing stem; every channel's energies are the plain
// loop's to the bit, in stem order.
TEST (BandEnergyTest, EveryChannelEqualsThePlainLoopToTheBit)
{
    std::vector<std::shared_ptr<SampleData>> files;
    std::vector<bool> stereo;
    for (std::uint32_t i = 0; i < 9; ++i)
    {
        files.push_back (noiseSample (1, 9000, 48000, 17u + i));
        stereo.push_back (false);
    }
    files.push_back (noiseSample (2, 9000, 48000, 5u));
    stereo.push_back (true);
    files.push_back (noiseSample (1, 9000, 44100, 6u));
    files.push_back (noiseSample (1, 5000, 48000, 7u));
    files.push_back (noiseSample (1, 2000, 48000, 8u));
    files.push_back (nullptr);
    files.push_back (noiseSample (1, 9000, 48000, 9u));
    stereo.insert (stereo.end(), { false, false, false, false, false });
    Piece piece;
    piece.role = PieceRole::cymbal;
    for (const bool s : stereo)
    {
        Piece::Stem stem;
        stem.stereo = s;
        piece.stems.push_back (stem);
    }
    PreparedPiece::Take take;
    for (const auto& file : files)
        take.samples.push_back ({ file.get(), 1.0, nullptr });

    const auto energies = takeBandEnergies (take, piece);
    std::vector<PreparedPiece::BandEnergies> expected;
    for (std::size_t s = 0; s < files.size(); ++s)
    {
        if (files[s] == nullptr)
            expected.push_back ({});
        else
            for (std::size_t c = 0; c < files[s]->channels.size(); ++c)
                expected.push_back (plainEnergies (*files[s], c));
    }
    ASSERT_EQ (energies.size(), expected.size());
    for (std::size_t e = 0; e < expected.size(); ++e)
        for (std::size_t b = 0; b < 4; ++b)
            ASSERT_EQ (energies[e][b], expected[e][b]) << "channel " << e << ", band " << b;
    EXPECT_GT (energies[0][3], 0.0f);
    EXPECT_EQ (energies[13], (PreparedPiece::BandEnergies {})) << "the tiny file";
}
} // namespace
} // namespace halvek::sampler
