// The natural-pitch preparation: zero-phase band split, fundamental scan, tail length and decay
// levels, cells at their speeds, the slot bank's derived values, prepared slots from measured
// cells and from stored facts, the fingerprint that guards stored facts and the table chooser.
#include "sampler/engine/Cell.h"
#include "sampler/engine/CellScratch.h"
#include "sampler/engine/FrequencyPowers.h"
#include "sampler/engine/NaturalDrum.h"
#include "sampler/engine/NaturalLevels.h"
#include "sampler/engine/NaturalSignal.h"
#include "sampler/engine/SincTable.h"
#include "sampler/engine/SlotBank.h"
#include "sampler/samples/ConvertSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvek::sampler
{
namespace
{
using std::numbers::pi;

// Sets the three fields the piece tests need and leaves the rest at their defaults. A test that
// depends on a role assigns it afterwards, so an unset role is a case of its own in
// SettingsFollowRoleAndChannelKinds.
Piece::Stem stemOn (std::string id, std::int32_t bus, bool stereo)
{
    Piece::Stem stem;
    stem.id = std::move (id);
    stem.bus = bus;
    stem.stereo = stereo;
    return stem;
}

// The exponent brings the amplitude down 60 dB in t60 seconds: at t = t60 the factor is 10^-3. A
// drop of 90 dB therefore takes 1.5 times t60, which the length tests use for their expected frame
// counts. The sine starts at phase zero, so the first frame is 0.
std::vector<float> decayingSine (double hz, double t60, int frames, double rate, double amplitude = 0.5)
{
    std::vector<float> x ((std::size_t)frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        x[(std::size_t)i] =
            (float)(amplitude * std::pow (10.0, -3.0 * t / t60) * std::sin (2.0 * pi * hz * t));
    }
    return x;
}

// The frame count comes from the first channel, so the list must not be empty and the channels
// should have equal length. The samples go through convertSamples as float data, the same form
// decodeFrames and readHead read back in the tests below.
std::shared_ptr<SampleData> headSample (const std::vector<std::vector<float>>& channels, double rate)
{
    auto s = std::make_shared<SampleData>();
    s->rate = rate;
    s->frames = (int)channels.front().size();
    s->channelCount = (std::uint32_t)channels.size();
    for (const auto& c : channels)
        convertSamples (s->channels.emplace_back(), c.data(), (int)c.size(), SampleData::floatFormat,
                        nullptr);
    return s;
}

// The range is half open, and to must be greater than from, since an empty range would divide zero
// by zero.
double rms (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return std::sqrt (sum / (double)(to - from));
}

// Zero-phase filtering in its plain textbook form, apart from the code: one channel, one section
// at a time over the whole padded vector, forward, reversed, forward again, reversed back.
std::vector<float> plainFiltfilt (const Biquad* sections, int count, const std::vector<float>& input)
{
    const auto n = (std::ptrdiff_t)input.size();
    if (n <= 1)
        return input;
    // The padding is 6 * count + 3 frames, 15 for the two lowpass sections and 27 for the four
    // bandpass sections, but never more than the n - 1 frames that can be mirrored without
    // repeating the end frame. With 20 frames the lowpass pads 15 and the bandpass only 19.
    const std::ptrdiff_t pad = std::min<std::ptrdiff_t> (n - 1, 6 * count + 3);
    std::vector<double> x;
    // Each end is extended by mirroring the signal through its end value, which keeps level and
    // slope continuous. For the input 1, 3 with one frame of padding the vector becomes -1, 1, 3,
    // 5.
    for (std::ptrdiff_t i = pad; i >= 1; --i)
        x.push_back (2.0 * (double)input.front() - (double)input[(std::size_t)i]);
    for (const float v : input)
        x.push_back ((double)v);
    for (std::ptrdiff_t i = n - 2; i >= n - 1 - pad; --i)
        x.push_back (2.0 * (double)input.back() - (double)input[(std::size_t)i]);
    const auto pass = [&]
    {
        // The start value is read anew in each pass, so after the reversal it is the padded
        // signal's last frame. The filter states are set as if this value had been fed in forever,
        // which keeps a constant offset from causing a transient at either end.
        const double c = x.front();
        // The product of the DC gains of the sections already run. Section k sees the start value
        // scaled by it, so its steady state must be scaled too; once a section has zero gain at
        // DC, the later ones start from zero state.
        double d = 1.0;
        for (int k = 0; k < count; ++k)
        {
            const auto& s = sections[k];
            // The section's gain at DC. Coefficients are stored as three feedforward terms, then
            // two feedback terms, with the leading feedback term taken as 1. The two lines below
            // solve the state equations of the loop for constant input x and output g * x.
            const double g = (s[0] + s[1] + s[2]) / (1.0 + s[3] + s[4]);
            double z2 = c * d * (s[2] - s[4] * g);
            double z1 = c * d * (s[1] - s[3] * g) + z2;
            for (auto& v : x)
            {
                const double in = v;
                const double y = s[0] * in + z1;
                // z1 has to be updated before z2, because it needs z2 from the previous frame. The
                // order of the operations matters beyond that: the tests compare results exactly,
                // and regrouping the sums could change the last bits.
                z1 = s[1] * in - s[3] * y + z2;
                z2 = s[2] * in - s[4] * y;
                v = y;
            }
            d *= g;
        }
    };
    pass();
    std::reverse (x.begin(), x.end());
    pass();
    std::reverse (x.begin(), x.end());
    // The padding is dropped here, and only here are the values narrowed to float. Rounding
    // between sections or passes would break the exact comparisons.
    std::vector<float> out;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        out.push_back ((float)x[(std::size_t) (pad + i)]);
    return out;
}
} // namespace

// Checks the sum of the three parts first, then where each tone went. The band edges 82.5 and
// 159.5 Hz are 0.75 and 1.45 times 110 Hz, the same proportions naturalSettingsFor gives for a 100
// Hz tom.
TEST (NaturalSignalTest, BandsAddBackToTheInputAndSplitWhereTheirDesignsSay)
{
    const double rate = 48000.0;
    std::vector<float> x (9600);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float)(0.3 * std::sin (2.0 * pi * 110.0 * i / rate) +
                       0.2 * std::sin (2.0 * pi * 6000.0 * i / rate));
    const auto bands = splitBands ({x}, 1500.0f, rate, 82.5f, 159.5f);
    ASSERT_EQ (bands.band.size(), 1u);
    // The parts are made by subtraction, so they add back to the input whatever the filters do;
    // the tolerance only has to cover float rounding.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (bands.low[0][i] + bands.high[0][i] + bands.band[0][i], x[i], 1e-5) << i;
    // Away from the ends: the 110 Hz tone sits in the pitch band, the 6 kHz tone in the high band,
    // and nothing is left in the low band (Butterworth: |H| of 1500 Hz at 6 kHz is 1/(1+4^8)).
    EXPECT_NEAR (rms (bands.band[0], 2000, 7600), 0.3 / std::sqrt (2.0), 0.01);
    // A sine of amplitude A has an RMS of A / sqrt(2), here about 0.141. The measured range leaves
    // out 2000 frames at each end, where the filters' end behaviour would disturb the levels.
    EXPECT_NEAR (rms (bands.high[0], 2000, 7600), 0.2 / std::sqrt (2.0), 0.002);
    EXPECT_LT (rms (bands.low[0], 2000, 7600), 0.01);

    // Equal band edges mean no pitch band, and the band list is then empty rather than filled with
    // zeros. The second channel has a single frame: it can't be filtered, so it passes whole into
    // the low part and leaves zero in the high part. Channels of one call may differ in length.
    const auto none = splitBands ({x, {0.25f}}, 1500.0f, rate, 200.0f, 200.0f);
    EXPECT_TRUE (none.band.empty());
    EXPECT_EQ (none.low[1], std::vector<float>{0.25f});
    EXPECT_EQ (none.high[1], std::vector<float>{0.0f});
}

// The split filters several channels at once and runs the sections as one cascade; every channel
// must come out exactly as the plain form filters it alone, whatever the length and channel count.
TEST (NaturalSignalTest, BandSplitEqualsPlainFilteringToTheBit)
{
    const double rate = 48000.0;
    const auto split = designSplitLowpass (1500.0f, rate);
    Bandpass band{};
    designBandpass (band, 82.5, 159.5, rate);
    struct Case
    {
        int channels, frames;
    };
    // The lengths start at 2, the shortest that gets filtered. 20 frames shorten the bandpass
    // padding but not the lowpass padding, and 28 frames are just enough for the full 27 of the
    // bandpass. The channel counts run from a single channel to more than four.
    for (const auto& c : {Case{1, 2}, Case{2, 3}, Case{3, 20}, Case{4, 28}, Case{5, 1000}, Case{8, 4801}})
    {
        std::vector<std::vector<float>> x;
        // Each channel has its own frequency and amplitude, so a result delivered to the wrong
        // channel can't pass unnoticed.
        for (int k = 0; k < c.channels; ++k)
            x.push_back (decayingSine (90.0 + 170.0 * k, 0.05, c.frames, rate, 0.2 + 0.1 * k));
        // Every other channel listed, as a kit's close microphones are.
        std::vector<std::int32_t> only;
        for (int k = 0; k < c.channels; k += 2)
            only.push_back (k);
        // A null list filters all channels. With a list, the unlisted channels keep their place in
        // the result but come back empty, so indices still match the input.
        for (const std::vector<std::int32_t>* list :
             {(const std::vector<std::int32_t>*)nullptr, (const std::vector<std::int32_t>*)&only})
        {
            const auto bands = splitBands (x, 1500.0f, rate, 82.5f, 159.5f, list);
            for (int k = 0; k < c.channels; ++k)
            {
                const auto& in = x[(std::size_t)k];
                if (list != nullptr && k % 2 == 1)
                {
                    EXPECT_TRUE (bands.low[(std::size_t)k].empty());
                    continue;
                }
                // The bandpass runs on the low part, not on the input, and the comparison must do
                // the same to match exactly.
                auto low = plainFiltfilt (split.data(), 2, in);
                const auto b = plainFiltfilt (band.data(), 4, low);
                std::vector<float> high (in.size());
                for (std::size_t i = 0; i < in.size(); ++i)
                {
                    // The high part is taken before the band is removed from the low part. In the
                    // other order the band's energy would end up in the high part as well, and the
                    // three parts would no longer add back to the input.
                    high[i] = in[i] - low[i];
                    low[i] -= b[i];
                }
                EXPECT_EQ (bands.low[(std::size_t)k], low) << c.channels << " x " << c.frames << ", " << k;
                EXPECT_EQ (bands.high[(std::size_t)k], high) << c.channels << " x " << c.frames << ", " << k;
                EXPECT_EQ (bands.band[(std::size_t)k], b) << c.channels << " x " << c.frames << ", " << k;
            }
        }
        // filtfiltSections is also checked by itself with the bandpass on the unsplit input, where
        // more signal lies outside its band than in the low part.
        for (const auto& in : x)
            EXPECT_EQ (filtfiltSections (band, in), plainFiltfilt (band.data(), 4, in));
    }
    // A cascade of nine sections is refused with an exception rather than cut short. The input is
    // long enough to be filtered, so the section count is what causes the throw.
    std::array<Biquad, 9> tooMany{};
    EXPECT_THROW (filtfiltSections (tooMany, std::vector<float> (16, 0.5f)), std::invalid_argument);
}

// The split by runs hands out the same parts as the whole filtering, to the bit, at every lane
// count and at lengths around its run of 256 frames, and leaves each channel holding its low part.
TEST (NaturalSignalTest, SplitByRunsEqualsPlainFilteringToTheBit)
{
    const double rate = 48000.0;
    const auto split = designSplitLowpass (1500.0f, rate);
    Bandpass design{};
    designBandpass (design, 82.5, 159.5, rate);
    // One work buffer serves all combinations, growing and shrinking with them, so values left by
    // a longer or wider call would show up as a mismatch.
    std::vector<double> work;
    for (const bool bandOn : {false, true})
        for (int lanes = 1; lanes <= 4; ++lanes)
            for (const int frames : {2, 3, 20, 255, 256, 257, 1000, 4801})
            {
                std::vector<std::vector<float>> x, channels;
                for (int k = 0; k < lanes; ++k)
                    x.push_back (decayingSine (90.0 + 170.0 * k, 0.05, frames, rate, 0.2 + 0.1 * k));
                // The split overwrites the channels in place, so x keeps the untouched input from
                // which the expected parts are computed.
                channels = x;
                float* rows[4]{};
                for (int k = 0; k < lanes; ++k)
                    rows[k] = channels[(std::size_t)k].data();
                std::vector<std::vector<float>> got[3];
                for (auto& part : got)
                    part.assign ((std::size_t)lanes, {});
                // Zero for both edges switches the band off. The callback receives one run of one
                // part for all lanes at a time, and the test appends it to that part's vectors.
                splitBandsRuns (
                    rows, lanes, frames, 1500.0f, rate, bandOn ? 82.5f : 0.0f, bandOn ? 159.5f : 0.0f, work,
                    [&] (SplitPart part, std::ptrdiff_t first, int count, const float* const* runs)
                    {
                        // The enum value serves as an index into the three parts, so SplitPart
                        // must stay within 0 to 2.
                        auto& whole = got[(int)part];
                        for (int k = 0; k < lanes; ++k)
                        {
                            // Each part's runs come in order, with no gap.
                            ASSERT_EQ (whole[(std::size_t)k].size(), (std::size_t)first);
                            // The runs are copied out during the callback, so the test doesn't
                            // depend on the pointers staying valid after it returns.
                            whole[(std::size_t)k].insert (whole[(std::size_t)k].end(), runs[k],
                                                          runs[k] + count);
                        }
                    });
                for (int k = 0; k < lanes; ++k)
                {
                    const auto& in = x[(std::size_t)k];
                    auto low = plainFiltfilt (split.data(), 2, in);
                    std::vector<float> high (in.size()), b;
                    for (std::size_t i = 0; i < in.size(); ++i)
                        high[i] = in[i] - low[i];
                    // Without a band b stays empty, so the comparison below also demands that no
                    // band frames were handed out. With a band, the high part is already computed
                    // above, before the band is taken out of the low part.
                    if (bandOn)
                    {
                        b = plainFiltfilt (design.data(), 4, low);
                        for (std::size_t i = 0; i < in.size(); ++i)
                            low[i] -= b[i];
                    }
                    const auto where = std::to_string (lanes) + " x " + std::to_string (frames) +
                                       (bandOn ? " with a band, " : ", ") + std::to_string (k);
                    EXPECT_EQ (got[(int)SplitPart::low][(std::size_t)k], low) << where;
                    EXPECT_EQ (got[(int)SplitPart::high][(std::size_t)k], high) << where;
                    EXPECT_EQ (got[(int)SplitPart::band][(std::size_t)k], b) << where;
                    // After the call the caller's rows hold the low part with the band already
                    // removed, not the plain lowpass result.
                    EXPECT_EQ (channels[(std::size_t)k], low) << where;
                }
            }
    // The run split has stricter limits than splitBands: one frame is refused instead of passed
    // through, and five lanes exceed its limit of four. Callers have to choose the other way for
    // such input.
    std::vector<float> one (1, 0.5f), many (16, 0.5f);
    float* single[1] = {one.data()};
    float* five[5] = {many.data(), many.data(), many.data(), many.data(), many.data()};
    const auto ignore = [] (SplitPart, std::ptrdiff_t, int, const float* const*) {};
    EXPECT_THROW (splitBandsRuns (single, 1, 1, 1500.0f, rate, 0.0f, 0.0f, work, ignore),
                  std::invalid_argument);
    EXPECT_THROW (splitBandsRuns (five, 5, 16, 1500.0f, rate, 0.0f, 0.0f, work, ignore),
                  std::invalid_argument);
}

TEST (NaturalSignalTest, FundamentalScanFindsTheToneAfterItsOnset)
{
    const double rate = 48000.0;
    // Two seconds in all, with 0.1 s of silence (4800 frames) before the tone. The scan has to
    // find the onset itself, because silence inside the measured stretch would leave less tone to
    // measure.
    std::vector<float> x (48000 * 2, 0.0f);
    for (std::size_t i = 4800; i < x.size(); ++i)
        x[i] = (float)std::sin (2.0 * pi * 100.0 * (double)(i - 4800) / rate);
    EXPECT_NEAR (scanFundamental (x.data(), (std::uint32_t)x.size(), rate), 100.0, 0.02);
    const auto tom = decayingSine (147.3, 1.5, 96000, rate);
    EXPECT_NEAR (scanFundamental (tom.data(), (std::uint32_t)tom.size(), rate), 147.3, 0.05);
    // 0.59 s after the onset is too short.
    EXPECT_EQ (scanFundamental (x.data(), 4800 + (std::uint32_t) (0.59 * rate), rate), 0.0);
}

// The scan's powers, measured side by side, against the rotation run for one frequency at a time
// as the scan defines it: equal to the bit for every count of frequencies (whole groups of lanes,
// a partial last group, fewer than one group), and nothing written past the count.
TEST (NaturalSignalTest, FrequencyPowersEqualTheOneFrequencyRotationToTheBit)
{
    const double rate = 48000.0;
    std::vector<double> w (5000);
    // A fixed seed and unsigned wrap-around give the same noise in each run, so a mismatch can be
    // reproduced. The noise lies between -0.5 and 0.5 and is weighted by a raised cosine that
    // reaches zero at both ends.
    std::uint32_t seed = 5;
    for (std::size_t i = 0; i < w.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        w[i] = ((double)seed / 4294967296.0 - 0.5) * (0.5 - 0.5 * std::cos (2.0 * pi * (double)i / 4999.0));
    }
    // Instead of calling sin and cos for each frame, the pair (s, c) is turned by the angle phi
    // per frame with the addition formulas. Rounding errors build up in a particular way, and the
    // side-by-side version must repeat them exactly, so it can't restart or renormalise the
    // rotation.
    const auto rotation = [&] (double f)
    {
        const double phi = 2.0 * pi * f / rate;
        const double rs = std::sin (phi), rc = std::cos (phi);
        double s = 0.0, c = 1.0, sumS = 0.0, sumC = 0.0;
        for (const double v : w)
        {
            sumS += v * s;
            sumC += v * c;
            // The new sine is held back until the cosine has been computed, since both formulas
            // need the old pair.
            const double next = s * rc + c * rs;
            c = c * rc - s * rs;
            s = next;
        }
        return sumS * sumS + sumC * sumC;
    };
    // 15, 16 and 17 lie around a count of sixteen, and 741 frequencies in steps of 0.5 Hz run from
    // 30 to 400 Hz.
    for (const int count : {1, 15, 16, 17, 51, 741})
    {
        std::vector<double> frequencies ((std::size_t)count);
        for (int k = 0; k < count; ++k)
            frequencies[(std::size_t)k] = 30.0 + 0.5 * k;
        // One extra element holds -7, a value no power can take because a power is a sum of two
        // squares. If it changes, something wrote past the count.
        std::vector<double> powers ((std::size_t)count + 1, -7.0);
        frequencyPowers (w.data(), w.size(), frequencies.data(), count, rate, powers.data());
        for (int k = 0; k < count; ++k)
            ASSERT_EQ (powers[(std::size_t)k], rotation (frequencies[(std::size_t)k])) << count << " frequencies, " << k;
        EXPECT_EQ (powers.back(), -7.0) << count;
    }
}

TEST (NaturalLevelsTest, TailLengthAndLevelsFollowTheDecay)
{
    const double rate = 48000.0;
    // An exponential power decay of 60 dB per second on a steady mean square: P(t) = 10^(-6t).
    const int frames = 48000;
    // Entry i holds the energy of the first i frames, hence one entry more than there are frames.
    // The mean over frames a to b is then (e[b] - e[a]) / (b - a), without another pass over the
    // signal.
    EnergySum e (frames + 1, 0.0);
    for (int i = 0; i < frames; ++i)
        e[(std::size_t)i + 1] = e[(std::size_t)i] + std::pow (10.0, -6.0 * i / rate);
    // With no band the third sum may be empty, and the pitch profile comes back without levels.
    // The same sum is used for the low and high bands, and only the low one is inspected.
    const auto levels = measureLevels (frames, false, e, e, {}, rate);
    EXPECT_FLOAT_EQ (levels.duration, 1.0f);
    const auto t = naturalTimePoints (levels.duration);
    EXPECT_DOUBLE_EQ (t[0], 0.01);
    EXPECT_NEAR (t[9], 1.0, 1e-12);
    const auto& low = levels.profiles[lowBand];
    ASSERT_EQ (low.levels.size(), 11u);
    EXPECT_TRUE (levels.profiles[pitchBand].levels.empty());
    // Level k belongs to time point k - 1. The loop stops at 9 because the window of the last
    // point, at 1 s, would reach to 1.25 s, past the end of the sums, where the formula for the
    // mean no longer holds.
    for (int k = 1; k <= 9; ++k)
    {
        // Mean of 10^(-6 t) over [0.75 t, 1.25 t] against the first 2 ms: the analytic value.
        const double tk = t[(std::size_t) (k - 1)];
        // The integral of 10^(-6t) from a to b divided by b - a, which is the exact mean of the
        // power curve without summing frames.
        const auto mean = [] (double a, double b) {
            return (std::pow (10.0, -6.0 * a) - std::pow (10.0, -6.0 * b)) /
                   (6.0 * std::log (10.0) * (b - a));
        };
        const double db = -10.0 * std::log10 (mean (0.75 * tk, 1.25 * tk) / mean (0.0, 0.002));
        // Levels are stored in half-decibel steps below the peak, so a drop of 20 dB is stored as
        // 40. The tolerance allows for one step, as the stored value is a whole number.
        EXPECT_NEAR (low.levels[(std::size_t)k], 2.0 * db, 1.01) << k;
    }

    // A silent cell: one hop of margin, no peak, every level 255 and a silent envelope.
    const std::vector<std::vector<float>> silent{std::vector<float> (1000, 0.0f)};
    EXPECT_EQ (playableLength (silent, 90.0f, 120), 121);
    EnergySum zero (1001, 0.0);
    const auto quiet = measureLevels (121, false, zero, zero, {}, rate);
    EXPECT_EQ (quiet.profiles[lowBand].peak, 0.0f);
    EXPECT_EQ (quiet.profiles[lowBand].levels, std::vector<std::uint8_t> (11, 255));
    for (const float v : buildEnvelopes (quiet, 120, rate).low)
        EXPECT_EQ (v, 0.0f);

    // A stored record with one entry: that level before t0, silence after.
    NaturalLevels stored;
    stored.duration = 0.5f;
    stored.profiles[lowBand] = {0.01f, {0}};
    const auto env = buildEnvelopes (stored, 120, rate);
    // The envelope carries the power scaled by the hop, so a peak of 0.01 over 120 frames gives
    // 1.2. Level 0 means no drop from the peak.
    EXPECT_NEAR (env.low[0], 0.01f * 120.0f, 1e-4f);
    EXPECT_EQ (env.low.back(), 0.0f);
    // smoothBandPower with a window shorter than two hops sums nothing.
    for (const double v : smoothBandPower ({1.0f, 2.0f}, 200, 120))
        EXPECT_EQ (v, 0.0);
}

// Running sums kept only at the entries the levels read give the levels of the whole sums, at
// lengths within and beyond the first 10 ms and at several rates; far fewer entries are kept.
TEST (NaturalLevelsTest, SparseSumsGiveTheLevelsOfWholeSums)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int frames : {1, 7, 400, 480, 1000, 5000, 48000, 110000})
        {
            // Three decays with a ripple, summed frame by frame as the analysis does.
            EnergySum whole[3];
            // The three decays have time constants of 0.05, 0.25 and 0.45 s, so each band gets its
            // own levels and mixing up the sums would be noticed. The ripple factor stays between
            // 0.1 and 2.1, so no frame falls to zero because of it.
            for (int b = 0; b < 3; ++b)
            {
                whole[b].assign ((std::size_t)frames + 1, 0.0);
                for (int i = 0; i < frames; ++i)
                {
                    const double x = std::exp (-(double)i / (rate * (0.05 + 0.2 * b))) *
                                     (1.1 + std::sin (0.01 * i * (b + 1)));
                    whole[b][(std::size_t)i + 1] = whole[b][(std::size_t)i] + x * x;
                }
            }
            // The entries must rise strictly, with no duplicates, and stay within the sum. The
            // bound shows the saving: at 48 kHz at most 1024 entries are kept, where 110000 frames
            // would need 110001.
            const auto entries = measuredEnergyEntries (frames, rate);
            ASSERT_TRUE (std::is_sorted (entries.begin(), entries.end()));
            EXPECT_TRUE (std::adjacent_find (entries.begin(), entries.end()) == entries.end());
            EXPECT_LE (entries.size(), std::min<std::size_t> ((std::size_t)frames + 1, 0.02 * rate + 64));
            SparseEnergySum sparse[3];
            for (int b = 0; b < 3; ++b)
            {
                // count is the length of the whole sum, not the number of kept values. The kept
                // values sit in a separate array in the same order as entries.
                sparse[b].count = (std::size_t)frames + 1;
                sparse[b].entries = entries;
                for (const auto entry : entries)
                {
                    // An entry equal to frames is valid, because it holds the total over all
                    // frames.
                    ASSERT_LE (entry, frames);
                    sparse[b].values.push_back (whole[b][(std::size_t)entry]);
                }
            }
            for (const bool hasBand : {false, true})
            {
                // Both forms go through measureLevels with the same settings. The sparse one reads
                // the very same doubles, so the results are compared exactly. An entry that is
                // read but not listed would make them differ.
                const auto a = measureLevels (frames, hasBand, whole[0], whole[1], whole[2], rate);
                const auto s = measureLevels (frames, hasBand, sparse[0], sparse[1], sparse[2], rate);
                EXPECT_EQ (a.duration, s.duration);
                EXPECT_EQ (a.thirdUsed, s.thirdUsed);
                for (std::size_t b = 0; b < 3; ++b)
                {
                    EXPECT_EQ (a.profiles[b].peak, s.profiles[b].peak) << rate << " " << frames << " " << b;
                    EXPECT_EQ (a.profiles[b].levels, s.profiles[b].levels)
                        << rate << " " << frames << " " << b;
                }
            }
        }
}

TEST (NaturalLevelsTest, PlayableLengthCutsTheTailBelowTheFloor)
{
    const double rate = 48000.0;
    // 60 dB per 0.5 s: 90 dB below the peak is reached at 0.75 s.
    const auto x = decayingSine (200.0, 0.5, 48000, rate);
    const int length = playableLength ({x}, 90.0f, 120);
    // 60 dB in 0.5 s means 90 dB in 0.75 s, which is 36000 frames. One hop of 120 and one frame
    // come on top, as in the silent case, giving 36121; the tolerance is 96 frames.
    EXPECT_NEAR (length, 0.75 * rate + 121, 0.002 * rate);
}

TEST (CellTest, TakesRenderAtTheirSpeedsAndPickTheirSources)
{
    const double rate = 48000.0;
    auto mono = headSample ({decayingSine (100.0, 1.0, 1000, rate)}, rate);
    auto odd = headSample ({decayingSine (100.0, 1.0, 1001, rate)}, rate);
    const SincTable table (16, 0.97 * 0.5, kaiserParameter);
    struct Case
    {
        const SampleData* sample;
        double speed;
        std::size_t frames;
    } cases[] = {
        {mono.get(), 1.0, 1000}, {mono.get(), 2.0, 500}, {mono.get(), 0.5, 2000}, {odd.get(), 1.7, 589}};
    // The length is the frame count divided by the speed, rounded up: 1001 / 1.7 is 588.8 and
    // gives 589. A table is passed only when the speed differs from 1, since at speed 1 the frames
    // are taken over without interpolation.
    for (const auto& c : cases)
    {
        const auto out = renderCell ({c.sample, c.speed, c.speed == 1.0 ? nullptr : &table});
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].size(), c.frames) << c.speed;
    }
    // Speed 1 is the decoded signal, bit for bit.
    EXPECT_EQ (renderCell ({mono.get(), 1.0, nullptr})[0], SampleData::decodeFrames (*mono, 1000)[0]);

    // A stereo stem fed by a mono file, and a mono stem.
    PreparedPiece::Take take;
    take.samples = {{mono.get(), 1.0, nullptr}, {odd.get(), 1.0, nullptr}};
    // Each pair is a stem and a channel of that stem's file. The second pair asks for channel 1 of
    // a mono file and gets channel 0, so both sides of the stereo stem are equal and sourcePicks
    // records the channel actually used.
    const StemChannels channels{{0, 0}, {0, 1}, {1, 0}};
    auto cell = Cell::make (channels, take);
    ASSERT_EQ (cell->channels.size(), 3u);
    EXPECT_EQ (cell->channels[0], cell->channels[1]);
    // All channels take the length of the longest sample, and shorter ones are filled with zeros:
    // the mono file has 1000 frames, so its frame 1000 is 0.
    EXPECT_EQ (cell->channels[0].size(), 1001u);
    EXPECT_EQ (cell->channels[0][1000], 0.0f);
    EXPECT_EQ (cell->sourcePicks,
               (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {0, 0}, {1, 0}}));

    // Sources are kept up to a speed of 4 inclusive. One sample beyond that clears the sources of
    // the whole cell, including the other sample, which still plays at speed 1.
    take.samples[1].speed = 4.0;
    take.samples[1].table = &table;
    EXPECT_FALSE (Cell::make (channels, take)->sources.empty());
    take.samples[1].speed = 4.01;
    EXPECT_TRUE (Cell::make (channels, take)->sources.empty());
    // A missing sample has the same effect on the sources. Its channel is still there and silent,
    // with the length set by the remaining sample, so the channel layout doesn't change.
    take.samples[1] = {};
    cell = Cell::make (channels, take);
    EXPECT_TRUE (cell->sources.empty());
    EXPECT_EQ (cell->channels[2], std::vector<float> (1000, 0.0f));
}

// A thread's scratch is reused from take to take (longer, shorter, missing, resampled): each cell
// decoded into it equals the one Cell::make gives for the same take, with no trace of the last.
TEST (CellTest, CellsDecodedIntoAReusedScratchEqualMadeCells)
{
    const double rate = 48000.0;
    auto mono = headSample ({decayingSine (100.0, 1.0, 1000, rate)}, rate);
    auto odd = headSample ({decayingSine (150.0, 0.5, 1001, rate)}, rate);
    auto stereo =
        headSample ({decayingSine (90.0, 0.3, 700, rate), decayingSine (95.0, 0.3, 700, rate, 0.3)}, rate);
    auto longer = headSample ({decayingSine (60.0, 2.0, 3000, rate, 0.9)}, rate);
    const SincTable table (16, 0.97 * 0.5, kaiserParameter);
    // The layout repeats a channel and lists one stem's channels out of order, so a decoder can't
    // rely on each file channel being used once or in sequence.
    const StemChannels channels{{0, 0}, {0, 1}, {1, 0}, {2, 1}, {2, 0}, {2, 1}};
    // The order of the takes matters: the second is longer than the first, the third is shorter
    // and lacks a sample, the fourth resamples one, and the last has entries for only one of the
    // three stems. Each would reveal something different left behind by the take before it.
    const std::vector<std::vector<TakeSample>> takes{
        {{mono.get(), 1.0, nullptr}, {odd.get(), 1.0, nullptr}, {stereo.get(), 1.0, nullptr}},
        {{longer.get(), 1.0, nullptr}, {mono.get(), 1.0, nullptr}, {stereo.get(), 1.0, nullptr}},
        {{stereo.get(), 1.0, nullptr}, {}, {mono.get(), 1.0, nullptr}},
        {{mono.get(), 1.0, nullptr}, {odd.get(), 1.5, &table}, {stereo.get(), 1.0, nullptr}},
        {{odd.get(), 1.0, nullptr}}};
    // Declared outside the loop on purpose, since a fresh scratch for each take would have nothing
    // to carry over.
    CellScratch scratch;
    for (std::size_t t = 0; t < takes.size(); ++t)
    {
        PreparedPiece::Take take;
        take.samples = takes[t];
        makeCell (scratch, channels, take);
        const auto made = Cell::make (channels, take);
        EXPECT_EQ (scratch.cell.channels, made->channels) << t;
        EXPECT_EQ (scratch.cell.sourcePicks, made->sourcePicks) << t;
        ASSERT_EQ (scratch.cell.sources.size(), made->sources.size()) << t;
        for (std::size_t k = 0; k < made->sources.size(); ++k)
        {
            EXPECT_EQ (scratch.cell.sources[k].sample, made->sources[k].sample) << t;
            EXPECT_EQ (scratch.cell.sources[k].speed, made->sources[k].speed) << t;
        }
    }
}

TEST (SlotBankTest, DerivedValuesFollowTheSettings)
{
    NaturalSettings s;
    s.channelCount = 3;
    s.channelCutScales = {1.0f, 0.8f, 0.5f};
    s.maskDb = 3.0f;
    s.slotCount = 0;
    SlotBank bank (s, 44100.0);
    // Whole frames at 44.1 kHz, just under 15, 20, 2.5 and 30 ms in this order. These counts
    // depend on how the product of time and rate is rounded, so a change of rounding shifts them
    // by a frame.
    EXPECT_EQ (bank.recentHitFrames, 661);
    EXPECT_EQ (bank.smoothFrames, 881);
    EXPECT_EQ (bank.hopFrames, 110);
    EXPECT_EQ (bank.levelWindowFrames, 1322);
    // The 90 dB depth is divided by the smallest channel scale: 90 / 0.5 = 180, so that a channel
    // that follows the cut at half strength still gets 90 dB down.
    EXPECT_FLOAT_EQ (bank.cutDepthDb, 180.0f);
    // The mask is a ratio of powers, not amplitudes: 10^(-3 / 10) is 0.501.
    EXPECT_FLOAT_EQ (bank.maskRatio, 0.5011872f);
    // A slot count of 0 still gives one slot, and an empty list of analysis channels is filled
    // with all channels.
    EXPECT_EQ (bank.slots.size(), 1u);
    EXPECT_EQ (bank.extraSlots.size(), 4u);
    EXPECT_EQ (bank.settings.analysisChannels, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE (bank.bandFilter.empty());

    NaturalSettings wide;
    wide.channelCount = 9;
    wide.keepSources = true;
    wide.dropWithoutPitch = {0, 1, 0, 0, 0, 0, 0, 0, 1};
    wide.channelCutScales = {0.01f};
    SlotBank nine (wide, 48000.0);
    // With nine channels the bank turns keepSources off in its own copy of the settings, so later
    // code has to read bank.settings and not the settings passed in.
    EXPECT_FALSE (nine.settings.keepSources);
    // Without a pitch band the channels flagged in dropWithoutPitch, here 1 and 8, are left out of
    // playback. The remaining ones keep their original indices.
    EXPECT_EQ (nine.playChannels, (std::vector<std::int32_t>{0, 2, 3, 4, 5, 6, 7}));
    // A scale of 0.01 would give 9000 dB. The result of 1800 equals 90 / 0.05, so very small
    // scales don't deepen the cut without limit.
    EXPECT_FLOAT_EQ (nine.cutDepthDb, 1800.0f);
}

TEST (SlotBankTest, PreparedSlotsFromStoredFactsEqualThoseFromMeasuredCells)
{
    const double rate = 48000.0;
    struct Case
    {
        const char* name;
        bool keepSources;
        float bandLowHz, bandHighHz;
    } cases[] = {{"split parts with a band", false, 90.0f, 174.0f},
                 {"sources kept", true, 90.0f, 174.0f},
                 {"no band", true, 0.0f, 0.0f}};
    auto sample = headSample ({decayingSine (120.0, 0.6, 48000, rate)}, rate);
    PreparedPiece::Take take;
    take.samples = {{sample.get(), 1.0, nullptr}};
    const StemChannels channels{{0, 0}};
    const auto cell = Cell::make (channels, take);
    for (const auto& c : cases)
    {
        NaturalSettings s;
        s.keepSources = c.keepSources;
        s.bandLowHz = c.bandLowHz;
        s.bandHighHz = c.bandHighHz;
        SlotBank measured (s, rate), stored (s, rate);
        measured.prepareFromCells ({{cell}});
        const auto& a = *measured.prepared[0][0];
        // The second bank gets no audio parts, only the levels measured by the first plus the
        // sources and picks. Envelopes and band power must come out the same from the levels
        // alone, so the measured route can't use anything that isn't stored.
        stored.prepareFromFacts ({{StoredCell{a.levels, cell->sources, cell->sourcePicks}}});
        const auto& b = *stored.prepared[0][0];
        EXPECT_EQ (a.length, b.length) << c.name;
        EXPECT_EQ (a.hasBand, c.bandLowHz > 0.0f ? 1 : 0) << c.name;
        EXPECT_EQ (a.lowEnvelope, b.lowEnvelope) << c.name;
        EXPECT_EQ (a.highEnvelope, b.highEnvelope) << c.name;
        EXPECT_EQ (a.bandEnvelope, b.bandEnvelope) << c.name;
        EXPECT_EQ (a.bandPower, b.bandPower) << c.name;
        // A slot holds either split parts or sources, depending on keepSources. A slot from stored
        // facts has no parts in either case.
        EXPECT_EQ (a.lowParts.size(), c.keepSources ? 0u : 1u) << c.name;
        EXPECT_EQ (a.sources.size(), c.keepSources ? 1u : 0u) << c.name;
        EXPECT_TRUE (b.lowParts.empty() && b.wholeParts.empty()) << c.name;
        // A 120 Hz ring: its energy lives in the pitch band when there is one, else the low band.
        const auto& ring = a.hasBand != 0 ? a.levels.profiles[pitchBand] : a.levels.profiles[lowBand];
        // The factor of 10 in peak power leaves a wide margin over what the split leaks into the
        // high band.
        EXPECT_GT (ring.peak, 10.0f * a.levels.profiles[highBand].peak) << c.name;
        // 60 dB per 0.6 s: the tail is cut 90 dB down, at 0.9 s.
        EXPECT_NEAR (a.length, 0.9 * rate, 0.01 * rate) << c.name;
        if (c.bandLowHz > 0.0f)
        {
            // One entry per hop of the slot's length, with the division rounded down, plus two
            // more. The mask exists only when there is a band.
            EXPECT_EQ (measured.slots[0].bandMaskDb.size(),
                       (std::size_t) (a.length / measured.hopFrames + 2));
        }
    }
}

// A cell prepared by runs (its analysis channels split a run at a time, its sums kept where they
// are read) equals the one prepared from whole parts and sums, member for member: for analysis
// channels in and out of order, repeated, more than four (the whole way), with and without a band,
// without kept sources, and from a scratch reused across cells of other lengths.
TEST (SlotBankTest, SlotsPreparedByRunsEqualThoseFromWholeParts)
{
    const double rate = 48000.0;
    std::vector<std::shared_ptr<SampleData>> samples;
    // Pitch, decay and level differ for each sample, and the lengths cycle through 12000, 15000
    // and 18000 frames, so the cells contain channels padded with zeros.
    for (int k = 0; k < 6; ++k)
        samples.push_back (headSample (
            {decayingSine (70.0 + 40.0 * k, 0.2 + 0.15 * k, 12000 + 3000 * (k % 3), rate, 0.9 - 0.12 * k)},
            rate));
    StemChannels channels;
    for (int k = 0; k < 6; ++k)
        channels.emplace_back (k, 0);
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> analysis;
        float bandLowHz, bandHighHz;
        bool keepSources;
    } cases[] = {{"one channel", {0}, 0.0f, 0.0f, true},
                 {"two, band", {0, 3}, 82.5f, 159.5f, true},
                 {"three out of order, band", {4, 1, 2}, 82.5f, 159.5f, true},
                 {"four", {0, 1, 2, 3}, 0.0f, 0.0f, true},
                 {"four with a band", {5, 2, 3, 0}, 90.0f, 174.0f, true},
                 {"repeated and out of range", {1, 1, 9, -1}, 90.0f, 174.0f, true},
                 {"five", {0, 1, 2, 3, 4}, 90.0f, 174.0f, true},
                 {"parts kept", {0, 1}, 90.0f, 174.0f, false}};
    CellScratch scratch;
    for (const auto& c : cases)
        for (const int first : {0, 2, 4})
        {
            PreparedPiece::Take take;
            for (int k = 0; k < 6; ++k)
                take.samples.push_back ({samples[(std::size_t) ((k + first) % 6)].get(), 1.0, nullptr});
            const auto cell = Cell::make (channels, take);
            NaturalSettings s;
            s.channelCount = 6;
            s.analysisChannels = c.analysis;
            s.bandLowHz = c.bandLowHz;
            s.bandHighHz = c.bandHighHz;
            s.keepSources = c.keepSources;
            SlotBank bank (s, rate);
            const auto a = bank.prepareCell (*cell);
            // The scratch gets a copy, so whatever the preparation does to its channels leaves
            // cell untouched. Only the cell is replaced; the other buffers keep what earlier cases
            // left in them.
            scratch.cell = *cell;
            const auto b = bank.prepareScratchCell (scratch);
            const auto where = std::string (c.name) + ", from " + std::to_string (first);
            EXPECT_EQ (a->length, b->length) << where;
            EXPECT_EQ (a->hasBand, b->hasBand) << where;
            EXPECT_EQ (a->levels.duration, b->levels.duration) << where;
            EXPECT_EQ (a->levels.thirdUsed, b->levels.thirdUsed) << where;
            for (std::size_t k = 0; k < 3; ++k)
            {
                EXPECT_EQ (a->levels.profiles[k].peak, b->levels.profiles[k].peak) << where << " " << k;
                EXPECT_EQ (a->levels.profiles[k].levels, b->levels.profiles[k].levels) << where << " " << k;
            }
            EXPECT_EQ (a->lowEnvelope, b->lowEnvelope) << where;
            EXPECT_EQ (a->highEnvelope, b->highEnvelope) << where;
            EXPECT_EQ (a->bandEnvelope, b->bandEnvelope) << where;
            EXPECT_EQ (a->bandPower, b->bandPower) << where;
            EXPECT_EQ (a->sourcePicks, b->sourcePicks) << where;
            ASSERT_EQ (a->sources.size(), b->sources.size()) << where;
            for (std::size_t k = 0; k < a->sources.size(); ++k)
                EXPECT_EQ (a->sources[k].sample, b->sources[k].sample) << where;
            using Parts = std::vector<SampleData::Channel> Slot::Prepared::*;
            // Pointers to members let one loop compare all four lists of parts. Lists that should
            // be empty are checked as well, since their sizes must match.
            for (const Parts parts : {&Slot::Prepared::lowParts, &Slot::Prepared::highParts,
                                      &Slot::Prepared::bandParts, &Slot::Prepared::wholeParts})
            {
                const auto& x = (*a).*parts;
                const auto& y = (*b).*parts;
                ASSERT_EQ (x.size(), y.size()) << where;
                for (std::size_t k = 0; k < x.size(); ++k)
                {
                    ASSERT_EQ (x[k].frames, y[k].frames) << where;
                    // Parts are compared by their decoded frames, read from frame 0 to the end,
                    // not by how they are stored.
                    std::vector<float> u ((std::size_t)x[k].frames), v (u.size());
                    SampleData::readHead (x[k], 0, x[k].frames, u.data());
                    SampleData::readHead (y[k], 0, y[k].frames, v.data());
                    EXPECT_EQ (u, v) << where << " " << k;
                }
            }
            // The levels carry the cell's sound: something was measured.
            EXPECT_GT (a->levels.profiles[lowBand].peak, 0.0f) << where;
        }
}

TEST (NaturalPieceTest, SettingsFollowRoleAndChannelKinds)
{
    KitDescription kit;
    kit.buses = {{"close", "", false, 0.0f}, {"oh", "", true, 0.0f}, {"room", "", true, 0.0f}};
    const auto closeStem = stemOn ("top", 0, false);
    auto roomRole = stemOn ("amb", 0, true);
    auto capital = stemOn ("x", 0, false);
    roomRole.role = "room";
    capital.role = "Room";
    // A stem's role decides first: "room" wins although the stem sits on the close bus. The match
    // is case sensitive, so "Room" isn't recognised and the stem falls back to its bus.
    EXPECT_EQ (stemChannelKind (kit, closeStem), ChannelKind::close);
    EXPECT_EQ (stemChannelKind (kit, roomRole), ChannelKind::room);
    EXPECT_EQ (stemChannelKind (kit, capital), ChannelKind::close);
    const auto onOh = stemOn ("oh", 1, true);
    EXPECT_EQ (stemChannelKind (kit, onOh), ChannelKind::overhead);

    using K = ChannelKind;
    // Only the close channels are analysed, while the room channels follow a cut at half scale.
    // The band runs from 0.75 to 1.45 times the fundamental, so 100 Hz gives 75 to 145 Hz.
    const auto tom = naturalSettingsFor (PieceRole::tom, {K::close, K::close, K::room, K::room}, 100.0);
    EXPECT_EQ (tom.analysisChannels, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ (tom.channelCutScales, (std::vector<float>{1.0f, 1.0f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ (tom.bandLowHz, 75.0f);
    EXPECT_FLOAT_EQ (tom.bandHighHz, 145.0f);
    EXPECT_FLOAT_EQ (tom.maskFadeSeconds, 0.3f);
    EXPECT_EQ (tom.dropWithoutPitch, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // A fundamental of 0 means none was found: there is no band, and the snare's overhead is
    // marked to be dropped.
    const auto snare = naturalSettingsFor (PieceRole::snare, {K::close, K::overhead}, 0.0);
    EXPECT_EQ (snare.bandLowHz, 0.0f);
    EXPECT_EQ (snare.dropWithoutPitch, (std::vector<std::uint8_t>{0, 1}));
    // Without any close channel the first channel is analysed instead, so the analysis list isn't
    // empty. The shorter mask fade follows from the kick role, against 0.3 s for the tom.
    const auto overheads = naturalSettingsFor (PieceRole::kick, {K::overhead, K::overhead}, 0.0);
    EXPECT_EQ (overheads.analysisChannels, std::vector<std::int32_t>{0});
    EXPECT_FLOAT_EQ (overheads.maskFadeSeconds, 0.1f);
}

TEST (NaturalPieceTest, StoredFactsCountOnlyForTheKitTheyDescribe)
{
    KitDescription kit;
    kit.buses = {{"close", "", false, 0.0f}};
    Piece piece;
    piece.id = "tom1";
    piece.role = PieceRole::tom;
    piece.stems = {stemOn ("top", 0, false)};
    auto& variant = piece.variants.emplace_back();
    variant.id = "std";
    auto& layer = variant.articulations.emplace_back().alterations.emplace_back().layers.emplace_back();
    layer.robins.emplace_back().files = {"a.wav"};
    const auto print = naturalFingerprint (kit, piece, 0);
    auto facts = std::make_shared<NaturalFactsMap>();
    (*facts)["tom1/std"].fingerprint = print;
    (*facts)["tom1/-"].fingerprint = naturalFingerprint (kit, piece, 5);
    kit.natural = facts;
    EXPECT_NE (findNaturalFacts (kit, piece, 0), nullptr);
    EXPECT_EQ (findNaturalFacts (kit, piece, 5), nullptr);

    // Each copy changes a single thing, so each result can be traced to that change. A different
    // file name or channel layout makes the stored facts invalid, while a trim in decibels leaves
    // the fingerprint as it was.
    auto renamed = piece;
    renamed.variants[0].articulations[0].alterations[0].layers[0].robins[0].files[0] = "b.wav";
    auto stereo = piece;
    stereo.stems[0].stereo = true;
    auto louder = piece;
    louder.variants[0].articulations[0].alterations[0].layers[0].robins[0].trimDb = 6.0f;
    EXPECT_EQ (findNaturalFacts (kit, renamed, 0), nullptr);
    EXPECT_EQ (findNaturalFacts (kit, stereo, 0), nullptr);
    EXPECT_EQ (naturalFingerprint (kit, louder, 0), print);
}

TEST (NaturalPieceTest, ChooserStepsByQuarterThenWholeSemitones)
{
    const auto& list = sincTableSet (1);
    ASSERT_EQ (list.size(), 34u);
    struct Case
    {
        double ratio;
        // Up to three semitones the tables are a quarter semitone apart, so three semitones give
        // index 12. Beyond that there is one per semitone: an octave is 12 + 9 = 21, and two
        // octaves reach the last index, 33, which also serves larger ratios such as 8. A ratio
        // just above a step takes the next table, while one that only differs by rounding must
        // stay.
        std::size_t table;
    } cases[] = {{1.0, 0},
                 {std::pow (2.0, 1.0 / 48.0), 1},
                 {std::pow (2.0, 1.0 / 12.0), 4},
                 {std::pow (2.0, 3.0 / 12.0), 12},
                 {std::pow (2.0, 3.0 / 12.0) * 1.0001, 13},
                 {2.0, 21},
                 {8.0, 33}};
    for (const auto& c : cases)
        EXPECT_EQ (chooseSincTable (list, c.ratio), list[c.table].get()) << c.ratio;
}
} // namespace halvek::sampler
