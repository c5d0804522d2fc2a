// The channel equaliser through the catalogue and the render's block protocol: its measured
// response is the product of its sections, cuts undo boosts, flat settings are bit-exact, the
// high-pass switch point, a released band's fade, and its bands at other rates where they are at
// 48 kHz, the rate its tables were fitted at: bells and the low-pass by their features, the
// shelves across the audible band.
#include "fx/tone/ChannelEq.h"
#include "fx/dsp/Smoothed.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace halvek::fx
{
namespace
{
using Complex = std::complex<double>;
using P = ChannelEq::Param;
constexpr double channelEqRate = 48000.0;

// The fixed seed makes each run repeat exactly. Both channels draw from one generator in turn, so
// they carry different samples.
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
    // The section's a1 is 1 / (1 + g (g + k)) and its a2 is g a1, so the two divisions below
    // recover g and k without knowing the frequency or Q that was asked for.
    const auto& c = section.coefficients (channel);
    const double g = (double)c.a2 / c.a1;
    const double k = (1.0 / c.a1 - 1.0) / g - g;
    // At the corner tan (pi f / fs) equals g, which puts s at j whatever the sample rate.
    const Complex s (0.0, std::tan (test::pi * f / channelEqRate) / g);
    const Complex d = s * s + k * s + 1.0;
    // The mix weights sum the input, the band-pass output s / d and the low-pass output 1 / d.
    Complex h = (double)c.m0 + (double)c.m1 * s / d + (double)c.m2 / d;
    // The steep type adds a first-order high-pass at the same corner, which brings the slope to
    // third order.
    if (section.type() == BandSection::highPassSteep)
        h *= s / (s + 1.0);
    return h;
}

TEST (ChannelEqTest, MeasuredResponseIsTheProductOfItsSectionsPerChannel)
{
    // Each pass makes one outer band a bell and the other a shelf, so both shapes of both bands
    // are covered in two runs.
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
            // The impulse was 1/8, a power of two, so multiplying by 8 gives the unit impulse
            // response without any rounding.
            std::vector<double> h (x[(std::size_t)c].begin(), x[(std::size_t)c].end());
            for (auto& v : h)
                v *= 8.0;
            for (const double f :
                 {25.0, 50.0, 90.0, 200.0, 450.0, 1000.0, 2500.0, 6000.0, 9000.0, 13000.0, 19000.0})
            {
                // The expected response is built from the coefficients the sections really used,
                // read after the run, so the check covers how they are chained and applied.
                // Coefficients are taken per channel because the analog detuning gives each its
                // own.
                Complex product = bandResponse (channelEq.highPassSection(), c, f);
                for (std::size_t i = 0; i < ChannelEq::matchedCount; ++i)
                {
                    // A section that is not running passes its input on, so it counts as a factor
                    // of 1 and its coefficients are not read.
                    const auto& section = channelEq.matchedSection (i);
                    if (!section.running())
                        continue;
                    const auto& b = section.coefficients (c);
                    product *= test::biquadResponse (b[0], b[1], b[2], b[3], b[4], f, channelEqRate);
                }
                // Below a thousandth of full level the float output's rounding weighs too much in
                // relation to the signal for a 0.01 dB tolerance to say anything about the
                // filters.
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
        // Only the gains change sign; shapes and Q stay, so each section of the cut should be the
        // exact inverse of its counterpart in the boost. Analog must be off, since its clip bends
        // peaks above 1 and a later cut cannot undo that.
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
        // Proves the boost did something; without it, two equalisers that both ignore their
        // settings would pass the check below.
        EXPECT_GT (test::largestDifference (x, dry), 0.05);
        // The cut runs on the boosted signal in place. Both equalisers start from fresh state, so
        // even the first samples must come back to the dry noise.
        test::runKind (*cut, x, 512);
        EXPECT_LT (test::largestDifference (x, dry), 1e-6) << "bells " << bells;
    }
}

TEST (ChannelEqTest, FlatSettingsPassBitExactAndAnalogTouchesOnlyPeaksAboveOne)
{
    // A level of 1.6 pushes many samples past 1, where the analog clip would show if it were
    // active.
    const auto dry = noise (20000, 1.6f, 9);
    // Black and voicing are switched on to show that they leave the signal alone while every gain
    // is flat.
    auto off = test::createKind ("channel_eq", {{P::analog, 0}, {P::black, 1}, {P::voicing, 1}});
    auto x = dry;
    test::runKind (*off, x, 333);
    EXPECT_EQ (x, dry);

    // Built from the defaults alone: the checks below hold only while those have analog on and
    // every band flat.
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
                // The curve has slope 1 where it starts, so it joins the untouched range smoothly.
                // An input of 1.6 gives 1 + 1.5 tanh (0.4), about 1.57.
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
        // Compares in both directions: at 20 Hz the output must be bit-exact, and at 20.03 Hz it
        // must not be.
        EXPECT_EQ (x == dry, !on) << corner;
    }
}

TEST (ChannelEqTest, AReleasedBandFadesOverTwentyMillisecondsThenStopsFiltering)
{
    auto eq = test::createKind ("channel_eq", {{P::lmfGain, 9}, {P::analog, 0}});
    const auto& channelEq = dynamic_cast<const ChannelEq&> (*eq);
    // One block at +9 dB gets the band running, so that the change to 0 dB has a gain to fade
    // from.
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
        // Read after the block was rendered, so it tells whether the band still filtered in it.
        // Blocks 0 to 14 cover samples 0 to 959, the whole fade.
        EXPECT_EQ (running, block < 15) << block;
        if (block >= 15)
        {
            EXPECT_EQ (x, dry) << block;
        }
        else if (block < 14)
        {
            // Block 14 is compared by neither branch: the band still runs there, but its gain is
            // so near 0 dB at the end of the fade that a difference is not demanded.
            EXPECT_NE (x, dry) << block;
        }
    }
}

TEST (ChannelEqTest, AJumpRequestTakesEveryNewTargetInTheSameBlock)
{
    auto eq = test::createKind ("channel_eq", {{P::analog, 0}});
    // A first block settles the equaliser at its defaults, so the two changes that follow would
    // ramp if no jump were asked for.
    auto warm = noise (512, 0.5f, 1);
    test::runKind (*eq, warm, 512);
    eq->setParam (P::lmfGain, 6.0f);
    eq->setParam (P::hpf, 120.0f);
    auto x = noise (64, 0.5f, 2);
    BlockContext jump;
    jump.rampMode = 1;
    test::runKind (*eq, x, 64, jump);
    const auto& channelEq = dynamic_cast<const ChannelEq&> (*eq);
    // With neither ramp in progress after 64 samples, the targets must have been taken at once: a
    // 20 ms ramp lasts 960 samples.
    EXPECT_FALSE (channelEq.matchedSection (ChannelEq::lowMidBand).targets().gainRamping());
    EXPECT_FALSE (channelEq.highPassSection().targets().frequencyRamping());
    // Not ramping would also be true if the new gain had been ignored, so the value itself has to
    // be near the 6 dB asked for.
    EXPECT_GT (channelEq.matchedSection (ChannelEq::lowMidBand).targets().gainDb.current, 5.0f);
}
// The measured response of the equaliser at `rate` for the settings, in dB, at `hz`: analog off,
// or on and of one channel.
class MeasuredResponse
{
public:
    // Renders an impulse once and keeps the chosen channel's response; the searches below then
    // evaluate that stored response and never run the equaliser again.
    MeasuredResponse (const std::vector<std::pair<int, float>>& settings, double sampleRate,
                      bool analog = false, int channel = 0)
        : rate (sampleRate)
    {
        auto all = settings;
        all.push_back ({P::analog, analog ? 1.0f : 0.0f});
        auto eq = test::createKind ("channel_eq", all, rate);
        constexpr int length = 1 << 13; // long past every section's ring
        test::Signals x{test::Signal (length), test::Signal (length)};
        x[0][0] = x[1][0] = 0.125f; // small enough that the analog clip never engages
        test::runKind (*eq, x, 512);
        h.assign (x[(std::size_t)channel].begin(), x[(std::size_t)channel].end());
        for (auto& v : h)
            v *= 8.0;
    }

    double db (double hz) const { return test::dB (test::dft (h, hz, rate)); }

    // The frequency of the response's extreme (highest, or lowest for a cut) between 1 kHz and
    // 20 kHz: a sweep, then halving the step around the best point.
    double extremeHz (bool highest) const
    {
        // The sign turns a trough into a maximum, so one search serves boosts and cuts.
        const double sign = highest ? 1.0 : -1.0;
        double best = 1000.0;
        // Steps of 1 percent find the neighbourhood of the extreme. The 0.47 * rate bound keeps
        // the sweep below Nyquist; at 44.1 kHz it is 20727 Hz, so 20 kHz is the limit there.
        for (double f = 1000.0; f < std::min (20000.0, 0.47 * rate); f *= 1.01)
            if (sign * db (f) > sign * db (best))
                best = f;
        // The step shrinks from 1 percent to a millionth of the frequency in about 14 halvings.
        // Both neighbours are tried at each size, so the point can still move if the sweep stopped
        // beside the true extreme.
        for (double step = best * 0.01; step > best * 1e-6; step *= 0.5)
            for (const double f : {best - step, best + step})
                if (sign * db (f) > sign * db (best))
                    best = f;
        return best;
    }

    // The first frequency above `from` at which the response crosses `level` dB, by bisection
    // between the sweep's points.
    double crossingHz (double level, double from) const
    {
        // Remembering the starting side lets the same search find a rising or a falling crossing.
        const bool above = db (from) > level;
        double low = from;
        for (double f = from * 1.01; f < 0.47 * rate; f *= 1.01)
        {
            if ((db (f) > level) != above)
            {
                double high = f;
                // Invariant: `low` is on the starting side and `high` is across. Forty halvings
                // shrink a 1 percent bracket by about 10^12, far below the tolerance of the tests.
                for (int i = 0; i < 40; ++i)
                {
                    const double middle = 0.5 * (low + high);
                    ((db (middle) > level) == above ? low : high) = middle;
                }
                return 0.5 * (low + high);
            }
            low = f;
        }
        // No crossing below the sweep's end. The caller asserts a positive frequency for the
        // reference, and at other rates the negative ratio fails the comparison.
        return -1.0;
    }

private:
    double rate;
    std::vector<double> h;
};

TEST (ChannelEqTest, TheBandsAtOtherRatesPeakAndCrossWhereTheyDoAt48Kilohertz)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> settings;
        // Bells are compared by the frequency and height of their extreme. A shelf or a low-pass
        // has no such point, so it is compared by where it crosses a level taken from the 48 kHz
        // response.
        enum Feature
        {
            peak,
            trough,
            halfGain,
            lowPassCorner
        } feature;
    };
    const Case cases[] = {
        {"HF bell at 16 kHz, +12 dB", {{P::hfFreq, 16000}, {P::hfGain, 12}, {P::hfBell, 1}}, Case::peak},
        {"HF bell at 16 kHz, -12 dB", {{P::hfFreq, 16000}, {P::hfGain, -12}, {P::hfBell, 1}}, Case::trough},
        {"HF bell at 11 kHz, +6 dB", {{P::hfFreq, 11000}, {P::hfGain, 6}, {P::hfBell, 1}}, Case::peak},
        {"HF bell at 8 kHz, +12 dB", {{P::hfFreq, 8000}, {P::hfGain, 12}, {P::hfBell, 1}}, Case::peak},
        {"HMF at 7 kHz, Q 2.5, +12 dB", {{P::hmfFreq, 7000}, {P::hmfGain, 12}, {P::hmfQ, 2.5f}}, Case::peak},
        {"HF shelf at 5 kHz, -9 dB", {{P::hfFreq, 5000}, {P::hfGain, -9}}, Case::halfGain},
        {"low-pass at 12 kHz", {{P::lpf, 12000}}, Case::lowPassCorner},
        {"low-pass at 17 kHz", {{P::lpf, 17000}}, Case::lowPassCorner},
    };
    for (const auto& c : cases)
    {
        // The goal is what the 48 kHz render measures, not the nominal frequency of the setting,
        // because a filter's real peak or corner there may lie elsewhere.
        const MeasuredResponse reference (c.settings, 48000.0);
        // The feature of the 48 kHz response, and the level it has there.
        double level = 0.0, hz = 0.0;
        switch (c.feature)
        {
        case Case::peak:
        case Case::trough:
            hz = reference.extremeHz (c.feature == Case::peak);
            level = reference.db (hz);
            break;
        case Case::halfGain:
            // 19 kHz stands for the shelf's plateau. If it measures the full -9 dB, the level is
            // -4.5 dB, which the search meets on its way up from 500 Hz.
            level = 0.5 * reference.db (19000.0);
            hz = reference.crossingHz (level, 500.0);
            break;
        case Case::lowPassCorner:
            // 1 kHz stands for the pass band, so the corner is the point 3 dB below it. The level
            // is kept in absolute dB for the other rates, so a shift of their whole pass band
            // would move the crossing too.
            level = reference.db (1000.0) - 3.0;
            hz = reference.crossingHz (level, 1000.0);
            break;
        }
        // `hz` is a divisor below, and a failed search would have set it to -1.
        ASSERT_GT (hz, 0.0) << c.what;
        for (const double rate : {44100.0, 88200.0, 96000.0})
        {
            const MeasuredResponse other (c.settings, rate);
            const double found = c.feature == Case::peak || c.feature == Case::trough
                                     ? other.extremeHz (c.feature == Case::peak)
                                     : other.crossingHz (level, c.feature == Case::halfGain ? 500.0 : 1000.0);
            // One percent of frequency, that is 160 Hz for a feature at 16 kHz.
            EXPECT_NEAR (found / hz, 1.0, 0.01)
                << c.what << " at " << rate << " Hz: " << found << " Hz, not " << hz;
            // Only an extreme has a height to compare; a crossing lies on `level` by definition.
            if (c.feature == Case::peak || c.feature == Case::trough)
                EXPECT_NEAR (other.db (found), level, 0.1) << c.what << " at " << rate << " Hz";
        }
    }
}

// Sixth-octave steps from 20 Hz to 20 kHz, both ends included.
std::vector<double> audibleBand()
{
    std::vector<double> band;
    // Gives 60 points, the last near 18.2 kHz. The next would be 20.48 kHz, so 20 kHz is appended
    // by hand and the final step is shorter than the rest.
    for (double f = 20.0; f < 20000.0; f *= std::exp2 (1.0 / 6.0))
        band.push_back (f);
    band.push_back (20000.0);
    return band;
}

TEST (ChannelEqTest, TheShelvesAtOtherRatesAnswerAsAt48KilohertzAcrossTheAudibleBand)
{
    struct Case
    {
        P frequency, gain;
        float hz, db;
        bool analog;
    };
    std::vector<Case> cases;
    for (const float db : {-12.0f, -3.0f, 3.0f, 12.0f})
    {
        // Each band is tested alone with the other left flat, so an error can be put down to one
        // shelf.
        for (const float hz : {30.0f, 80.0f, 200.0f, 450.0f})
            cases.push_back ({P::lfFreq, P::lfGain, hz, db, false});
        for (const float hz : {1500.0f, 2000.0f, 8000.0f, 12000.0f, 16000.0f})
            cases.push_back ({P::hfFreq, P::hfGain, hz, db, false});
    }
    // The analog detuning moves each channel's corners by a hundredth of an octave at every rate.
    cases.push_back ({P::hfFreq, P::hfGain, 16000.0f, 12.0f, true});
    cases.push_back ({P::lfFreq, P::lfGain, 80.0f, -12.0f, true});

    const auto band = audibleBand();
    // With analog off the channels are filtered alike and the first is enough; with it on each has
    // its own corners and is compared with the same channel at 48 kHz.
    for (const auto& c : cases)
        for (int channel = 0; channel < (c.analog ? 2 : 1); ++channel)
        {
            // Neither bell switch is set, so the bands take their default shape, which has to be
            // the shelf.
            const std::vector<std::pair<int, float>> settings{{c.frequency, c.hz}, {c.gain, c.db}};
            const MeasuredResponse reference (settings, 48000.0, c.analog, channel);
            for (const double rate : {44100.0, 88200.0, 96000.0})
            {
                const MeasuredResponse other (settings, rate, c.analog, channel);
                double worst = 0.0, worstHz = 0.0;
                // The whole curve is compared, not one feature, and the frequency of the worst
                // point is kept for the failure message. The band ends at 20 kHz, below the 22.05
                // kHz Nyquist of the lowest rate.
                for (const double f : band)
                    if (const double e = std::abs (other.db (f) - reference.db (f)); e > worst)
                        worst = e, worstHz = f;
                EXPECT_LT (worst, 0.1)
                    << (c.frequency == P::lfFreq ? "LF" : "HF") << " shelf at " << c.hz << " Hz, " << c.db
                    << " dB, analog " << c.analog << " channel " << channel << ", at " << rate
                    << " Hz: " << worst << " dB off at " << worstHz << " Hz";
            }
        }
}

// A shelf section at every rate against the 48 kHz section's biquad evaluated directly: the kind's
// shelves (Q 0.45 to 0.51, gains up to 18 dB either way, their upper corner at most 16 kHz) and
// its companion high shelf (Q 0.7071, up to the few dB the kind gives it, its corner up to past the
// 48 kHz Nyquist).
TEST (ChannelEqTest, AShelfSectionAtOtherRatesAnswersAsItsBiquadAt48Kilohertz)
{
    struct Case
    {
        MatchedSection::Type type;
        float hz, db, q;
    };
    std::vector<Case> cases;
    // The condition drops shelves whose upper corner, hz * 10^(|dB| / 80), passes 16 kHz. At 12
    // kHz a 3 dB shelf reaches about 13.1 kHz and stays, while a 12 dB one reaches about 16.9 kHz
    // and is left out.
    for (const auto type : {MatchedSection::lowShelf, MatchedSection::highShelf})
        for (const float hz : {80.0f, 2000.0f, 8000.0f, 12000.0f, 16000.0f})
            for (const float db : {-18.0f, -12.0f, -3.0f, 3.0f, 12.0f, 18.0f})
                for (const float q : {0.45f, 0.51f})
                    if (hz * std::pow (10.0f, std::abs (db) / 80.0f) <= 16000.0f)
                        cases.push_back ({type, hz, db, q});
    // The companion's corner against the largest gain the kind gives it there.
    for (const auto& [hz, most] :
         {std::pair{11500.0f, 4.4f}, std::pair{13600.0f, 3.1f}, std::pair{16000.0f, 2.1f},
          std::pair{18400.0f, 1.5f}, std::pair{20000.0f, 1.4f}, std::pair{22300.0f, 1.3f},
          std::pair{26700.0f, 1.2f}})
        for (const float db : {-most, -0.5f * most, 0.5f * most, most})
            cases.push_back ({MatchedSection::highShelf, hz, db, 0.7071f});

    const auto band = audibleBand();
    for (const auto& c : cases)
    {
        // The coefficients come straight from the design function, with no section, smoothing or
        // audio in between.
        const auto reference = MatchedSection::design (c.type, c.hz, c.db, c.q, 48000.0);
        for (const double rate : {44100.0, 88200.0, 96000.0})
        {
            MatchedSection section;
            section.prepare (rate);
            // The jump makes the targets hold from the first sample, so the coefficients read
            // below are the final ones and not a stage of a ramp.
            section.setTargets (c.type, c.hz, c.db, c.q, Smoothed::jump, 0);
            std::array<float, 16> left{}, right{};
            // The block is silent because only the coefficients matter; the section has to process
            // something before they can be relied on.
            section.process (left.data(), right.data(), 16);
            ASSERT_TRUE (section.running());
            const auto& b = section.coefficients (0);
            double worst = 0.0, worstHz = 0.0;
            for (const double f : band)
            {
                const double want = test::dB (test::biquadResponse (reference[0], reference[1], reference[2],
                                                                    reference[3], reference[4], f, 48000.0));
                // Each set is evaluated at the rate it was made for, and both at the same
                // frequency in Hz.
                const double got = test::dB (test::biquadResponse (b[0], b[1], b[2], b[3], b[4], f, rate));
                if (const double e = std::abs (got - want); e > worst)
                    worst = e, worstHz = f;
            }
            EXPECT_LT (worst, 0.1) << (c.type == MatchedSection::lowShelf ? "low" : "high") << " shelf at "
                                   << c.hz << " Hz, " << c.db << " dB, Q " << c.q << ", at " << rate
                                   << " Hz: " << worst << " dB off at " << worstHz << " Hz";
        }
    }
}
} // namespace
} // namespace halvek::fx
