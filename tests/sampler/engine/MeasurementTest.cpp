// Band energy profiles of takes: entries per channel, missing stems, the 60 to 160 ms window; and
// the smoothed values and biquads the engine's tables are made of.
#include "sampler/dsp/Biquad.h"
#include "sampler/dsp/Smoothed.h"
#include "sampler/engine/Measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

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

TEST (SmoothedTest, JumpRampAndAutomaticModes)
{
    fx::Smoothed value;
    value.rampLength = 4;
    value.setTarget (fx::Smoothed::jump, 0, 1.0f);
    EXPECT_EQ (value.current, 1.0f);
    value.setTarget (fx::Smoothed::ramp, 10, 2.0f);
    EXPECT_EQ (value.remaining, 10);
    value.advance (5);
    EXPECT_FLOAT_EQ (value.current, 1.5f);
    value.advance (20);
    EXPECT_EQ (value.current, 2.0f);
    EXPECT_EQ (value.remaining, 0);
    value.setTarget (fx::Smoothed::automatic, 0, 2.0f + 1e-8f); // within the float step: nothing
    EXPECT_EQ (value.remaining, 0);
    value.setTarget (fx::Smoothed::automatic, 0, 3.0f);
    EXPECT_EQ (value.remaining, 4);
    EXPECT_FLOAT_EQ (value.step, 0.25f);
    value.rampLength = 0;
    value.setTarget (fx::Smoothed::automatic, 0, -1.0f);
    EXPECT_EQ (value.current, -1.0f);
}

std::complex<double> response (const fx::BiquadCoefficients& c, double frequency, double rate)
{
    const auto z = std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency / rate);
    return ((double) c[0] + (double) c[1] * z + (double) c[2] * z * z) / (1.0 + (double) c[3] * z + (double) c[4] * z * z);
}

TEST (BiquadTest, CookbookShapesHaveTheirGains)
{
    const double rate = 48000;
    const auto bell = fx::designBiquad ({ fx::bell, 1000.0f, 6.0f, 1.0f }, rate);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response (bell, 1000, rate))), 6.0, 0.01);
    EXPECT_NEAR (std::abs (response (bell, 20, rate)), 1.0, 0.01);
    const auto highPass = fx::designBiquad ({ fx::highPass, 100.0f, 0.0f, 0.7071f }, rate);
    EXPECT_NEAR (std::abs (response (highPass, 0.0, rate)), 0.0, 1e-6);
    EXPECT_NEAR (std::abs (response (highPass, 10000, rate)), 1.0, 0.01);
    const auto lowPass = fx::designBiquad ({ fx::lowPass, 100.0f, 0.0f, 0.7071f }, rate);
    EXPECT_NEAR (std::abs (response (lowPass, 0.0, rate)), 1.0, 1e-3);
    const auto shelf = fx::designBiquad ({ fx::lowShelf, 200.0f, -12.0f, 0.7071f }, rate);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response (shelf, 0.0, rate))), -12.0, 0.01);
    const auto tiny = fx::designBiquad ({ fx::bell, 1000.0f, 6.0f, 0.0f }, rate);
    EXPECT_TRUE (std::isfinite (tiny[0]));
}
} // namespace
} // namespace halvek::sampler
