// Band energy profiles of takes: entries per channel, missing stems, the 60 to 160 ms window.
#include "sampler/engine/Measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
std::shared_ptr<SampleData> memorySample (int channels, int frames, double frequency)
{
    auto sample = std::make_shared<SampleData>();
    sample->rate = 48000;
    sample->frames = frames;
    sample->channelCount = (std::uint32_t) channels;
    for (int c = 0; c < channels; ++c)
    {
        auto& channel = sample->channels.emplace_back();
        channel.frames = frames;
        for (int i = 0; i < frames; ++i)
            channel.floats.push_back ((float) ((c + 1) * 0.3 * std::sin (2.0 * 3.14159265358979323846 * frequency * i / 48000.0)));
    }
    return sample;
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

} // namespace
} // namespace halvek::sampler
