// The channel equaliser through the catalogue and the render's block protocol: its measured
// response is the product of its sections, cuts undo boosts, flat settings are bit-exact, the
// high-pass switch point, and a released band's fade.
#include "fx/tone/ChannelEq.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace halvek::fx
{
namespace
{
using Complex = std::complex<double>;
using P = ChannelEq::Param;
constexpr double channelEqRate = 48000.0;

test::Signals noise (int frames, float level, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-level, level);
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (auto& c : x)
        for (auto& v : c)
            v = u (random);
    return x;
}

// The state-variable section's response from its coefficients: g = a2 / a1 and
// k = (1 / a1 - 1) / g - g, on the bilinear frequency axis s = j tan(pi f / fs) / g.
Complex bandResponse (const BandSection& section, int channel, double f)
{
    const auto& c = section.coefficients (channel);
    const double g = (double)c.a2 / c.a1;
    const double k = (1.0 / c.a1 - 1.0) / g - g;
    const Complex s (0.0, std::tan (test::pi * f / channelEqRate) / g);
    const Complex d = s * s + k * s + 1.0;
    Complex h = (double)c.m0 + (double)c.m1 * s / d + (double)c.m2 / d;
    if (section.type() == BandSection::highPassSteep)
        h *= s / (s + 1.0);
    return h;
}

TEST (ChannelEqTest, MeasuredResponseIsTheProductOfItsSectionsPerChannel)
{
    for (const bool lowBell : {false, true})
    {
        auto eq = test::createKind ("channel_eq", {{P::lfFreq, 90},
                                                   {P::lfGain, 5},
                                                   {P::lfBell, lowBell ? 1.0f : 0.0f},
                                                   {P::lmfFreq, 450},
                                                   {P::lmfGain, -4},
                                                   {P::lmfQ, 1.8f},
                                                   {P::hmfFreq, 2500},
                                                   {P::hmfGain, 7},
                                                   {P::hmfQ, 0.7f},
                                                   {P::hfFreq, 9000},
                                                   {P::hfGain, 3},
                                                   {P::hfBell, lowBell ? 0.0f : 1.0f},
                                                   {P::hpf, 60},
                                                   {P::lpf, 14000},
                                                   {P::analog, 1}});
        constexpr int length = 1 << 15;
        test::Signals x{test::Signal (length), test::Signal (length)};
        x[0][0] = x[1][0] = 0.125f; // small enough that the analog clip never engages
        test::runKind (*eq, x, 512);
        const auto& channelEq = dynamic_cast<const ChannelEq&> (*eq);
        ASSERT_TRUE (channelEq.highPassSection().running());
        for (int c = 0; c < 2; ++c)
        {
            std::vector<double> h (x[(std::size_t)c].begin(), x[(std::size_t)c].end());
            for (auto& v : h)
                v *= 8.0;
            for (const double f :
                 {25.0, 50.0, 90.0, 200.0, 450.0, 1000.0, 2500.0, 6000.0, 9000.0, 13000.0, 19000.0})
            {
                Complex product = bandResponse (channelEq.highPassSection(), c, f);
                for (std::size_t i = 0; i < ChannelEq::matchedCount; ++i)
                {
                    const auto& section = channelEq.matchedSection (i);
                    if (!section.running())
                        continue;
                    const auto& b = section.coefficients (c);
                    product *= test::biquadResponse (b[0], b[1], b[2], b[3], b[4], f, channelEqRate);
                }
                if (test::dB (product) < -60.0)
                    continue;
                EXPECT_NEAR (test::dB (test::dft (h, f, channelEqRate)), test::dB (product), 0.01)
                    << "channel " << c << " at " << f << " bell " << lowBell;
            }
        }
        // The analog detuning makes the two channels differ.
        EXPECT_NE (x[0], x[1]);
    }
}

TEST (ChannelEqTest, WithAnalogOffACutUndoesTheSameBoost)
{
    for (const bool bells : {false, true})
    {
        const float shape = bells ? 1.0f : 0.0f;
        const auto settings = [&] (float sign)
        {
            return std::vector<std::pair<int, float>>{
                {P::lfGain, 6 * sign},  {P::lfBell, shape},     {P::lmfGain, -9 * sign}, {P::lmfQ, 2.2f},
                {P::hmfGain, 4 * sign}, {P::hfGain, 11 * sign}, {P::hfBell, shape},      {P::analog, 0}};
        };
        auto boost = test::createKind ("channel_eq", settings (1));
        auto cut = test::createKind ("channel_eq", settings (-1));
        const auto dry = noise (24000, 0.3f, 5);
        auto x = dry;
        test::runKind (*boost, x, 512);
        EXPECT_GT (test::largestDifference (x, dry), 0.05);
        test::runKind (*cut, x, 512);
        EXPECT_LT (test::largestDifference (x, dry), 1e-6) << "bells " << bells;
    }
}

TEST (ChannelEqTest, FlatSettingsPassBitExactAndAnalogTouchesOnlyPeaksAboveOne)
{
    const auto dry = noise (20000, 1.6f, 9);
    auto off = test::createKind ("channel_eq", {{P::analog, 0}, {P::black, 1}, {P::voicing, 1}});
    auto x = dry;
    test::runKind (*off, x, 333);
    EXPECT_EQ (x, dry);

    auto on = test::createKind ("channel_eq");
    auto y = dry;
    test::runKind (*on, y, 333);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < dry[c].size(); ++i)
        {
            const float in = dry[c][i];
            if (std::abs (in) <= 1.0f)
                ASSERT_EQ (y[c][i], in);
            else
            {
                ASSERT_LE (std::abs (y[c][i]), std::abs (in));
                ASSERT_GT (std::abs (y[c][i]), 1.0f);
                ASSERT_NEAR (y[c][i], std::copysign (1.0 + 1.5 * std::tanh ((std::abs (in) - 1.0) / 1.5), in),
                             1e-6);
            }
        }
}

TEST (ChannelEqTest, HighPassIsOffAtTwentyHertzAndOnJustAbove)
{
    const auto dry = noise (4800, 0.5f, 3);
    for (const auto& [corner, on] : {std::pair{20.0f, false}, std::pair{20.03f, true}})
    {
        auto eq = test::createKind ("channel_eq", {{P::hpf, corner}, {P::analog, 0}});
        auto x = dry;
        test::runKind (*eq, x, 512);
        EXPECT_EQ (dynamic_cast<const ChannelEq&> (*eq).highPassSection().running(), on) << corner;
        EXPECT_EQ (x == dry, !on) << corner;
    }
}

TEST (ChannelEqTest, AReleasedBandFadesOverTwentyMillisecondsThenStopsFiltering)
{
    auto eq = test::createKind ("channel_eq", {{P::lmfGain, 9}, {P::analog, 0}});
    const auto& channelEq = dynamic_cast<const ChannelEq&> (*eq);
    auto warm = noise (512, 0.5f, 1);
    test::runKind (*eq, warm, 512);
    eq->setParam (P::lmfGain, 0.0f);
    // 20 ms at 48 kHz is 960 samples: 15 blocks of 64 still filter, the 16th does not.
    for (int block = 0; block < 20; ++block)
    {
        const auto dry = noise (64, 0.5f, 100 + (unsigned)block);
        auto x = dry;
        test::runKind (*eq, x, 64);
        const bool running = channelEq.matchedSection (ChannelEq::lowMidBand).running();
        EXPECT_EQ (running, block < 15) << block;
        if (block >= 15)
        {
            EXPECT_EQ (x, dry) << block;
        }
        else if (block < 14)
        {
            EXPECT_NE (x, dry) << block;
        }
    }
}

TEST (ChannelEqTest, AJumpRequestTakesEveryNewTargetInTheSameBlock)
{
    auto eq = test::createKind ("channel_eq", {{P::analog, 0}});
    auto warm = noise (512, 0.5f, 1);
    test::runKind (*eq, warm, 512);
    eq->setParam (P::lmfGain, 6.0f);
    eq->setParam (P::hpf, 120.0f);
    auto x = noise (64, 0.5f, 2);
    BlockContext jump;
    jump.rampMode = 1;
    test::runKind (*eq, x, 64, jump);
    const auto& channelEq = dynamic_cast<const ChannelEq&> (*eq);
    EXPECT_FALSE (channelEq.matchedSection (ChannelEq::lowMidBand).targets().gainRamping());
    EXPECT_FALSE (channelEq.highPassSection().targets().frequencyRamping());
    EXPECT_GT (channelEq.matchedSection (ChannelEq::lowMidBand).targets().gainDb.current, 5.0f);
}
} // namespace
} // namespace halvek::fx
