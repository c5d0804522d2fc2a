// The algorithmic reverb: the built-in response's figures, energy kept at every stretch level (in
// time and by Parseval), level choice and weights, pre-delay, mix, set rebuilds, the rest check's
// wait for the set it plays, the Long character's wiring, chunking of long blocks and no allocation.
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/BuiltInResponse.h"
#include "tests/fx/reverb/ConvolutionOracle.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;

// The two channels are meant to be equally long: render takes its length from the left one and
// reads as many samples from the right.
struct Stereo
{
    std::vector<float> left, right;
};

// Takes its input by value and lets the reverb write over that copy, so a caller can feed one
// signal to several reverbs and still compare against the original. The reverb is not reset here,
// so a second render on the same reverb starts with whatever tail the first one left. The block
// size must be positive or the loop would not advance.
Stereo render (FdnReverb& reverb, Stereo input, int block)
{
    const int n = (int)input.left.size();
    for (int offset = 0; offset < n; offset += block)
    {
        float* channels[] = {input.left.data() + offset, input.right.data() + offset};
        // The last call gets only what is left: 5000 samples in blocks of 256 make 19 full blocks
        // and one of 136. A block size at or above the length makes a single call.
        reverb.process (channels, 2, std::min (block, n - offset));
    }
    return input;
}

// Puts a unit sample in both channels at once, so a wet render holds the left and right responses
// side by side. The length must be at least 1, because sample 0 is written without a check.
Stereo impulse (int length)
{
    Stereo s{std::vector<float> ((std::size_t)length, 0.0f), std::vector<float> ((std::size_t)length, 0.0f)};
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

// The burst is followed by silence up to the full length, which leaves room for the tail to be
// compared too. The burst must not be longer than the length. The seed is fixed, so each call with
// the same arguments returns the same samples, and left and right take alternate draws, so the
// channels differ.
Stereo noise (int length, int burst)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    Stereo s{std::vector<float> ((std::size_t)length, 0.0f), std::vector<float> ((std::size_t)length, 0.0f)};
    for (int i = 0; i < burst; ++i)
    {
        s.left[(std::size_t)i] = u (random);
        s.right[(std::size_t)i] = u (random);
    }
    return s;
}

// A reverb whose short character plays level responses as they are: 0 dB, no pre-delay, all wet.
void prepareShort (FdnReverb& reverb, double rate, int block)
{
    // Gain and delay go in before prepare, so the reverb is set up with them from the start. Size
    // is left to the caller, which sets it before the first render.
    reverb.setParam (FdnReverb::shortGain, 0.0f);
    reverb.setParam (FdnReverb::shortDelay, 0.0f);
    reverb.prepare (rate, block, 2);
}

// Sums the squares in double, so that many small tail samples still count next to a large running
// total.
double energy (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double)v * v;
    return sum;
}

// Σ|X|²/N of the zero-padded signal, by a radix-2 FFT written for this test.
double spectralEnergy (const std::vector<float>& x, std::size_t n)
{
    // The size n must be a power of two for the passes below, and at least the signal's length,
    // since samples past n are dropped. The rest of the buffer stays zero.
    std::vector<std::complex<double>> a (n);
    for (std::size_t i = 0; i < x.size() && i < n; ++i)
        a[i] = x[i];
    // Puts the samples in bit-reversed order. The index j counts up with its carry running from
    // the top bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j
    // exchanges each pair once; without that test the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Each pass joins pairs of half-length transforms into one of length len, so 32768 points take
    // 15 passes. Both inputs are copied to u and v before either slot is overwritten.
    for (std::size_t len = 2; len <= n; len <<= 1)
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto w = std::polar (1.0, -2.0 * pi * (double)k / (double)len);
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    double sum = 0.0;
    for (const auto& v : a)
        sum += std::norm (v);
    // The transform is unscaled, so the division by n makes the sum equal the time-domain energy.
    // A unit impulse shows it: all n bins have magnitude 1, their squares sum to n, and the result
    // is 1.
    return sum / (double)n;
}

TEST (BuiltInResponse, HasItsLengthPeakEnergiesAndLateLeftStart)
{
    const auto& r = BuiltInResponse::get();
    // The lengths are asserted, not just expected, because the loops and ranges below index into
    // both channels without checks.
    ASSERT_EQ (r.left.size(), 19344u);
    ASSERT_EQ (r.right.size(), 19344u);
    float peak = 0.0f;
    for (const auto* c : {&r.left, &r.right})
        for (float v : *c)
            peak = std::max (peak, std::fabs (v));
    EXPECT_FLOAT_EQ (peak, 0.95f);
    EXPECT_NEAR (energy (r.left), 58.6, 1e-3);
    EXPECT_NEAR (energy (r.right), 57.0, 1e-3);
    // The left channel is all but silent for its first 702 samples while the right already carries
    // energy there, so swapped or realigned channels would fail.
    for (int i = 0; i < 702; ++i)
        ASSERT_LT (std::fabs (r.left[(std::size_t)i]), 1e-6f) << i;
    EXPECT_GT (std::fabs (r.left[702 + 100]), 0.0f);
    EXPECT_GT (energy ({r.right.begin(), r.right.begin() + 702}), 0.0);
}

TEST (FdnReverb, EveryStretchLevelKeepsTheBuiltInEnergyInTimeAndSpectrum)
{
    const auto& builtIn = BuiltInResponse::get();
    const double expected = energy (builtIn.left) + energy (builtIn.right);
    // Sizes in steps of 1/8 land exactly on the nine levels, and eighths are exact in float. A
    // single level is reported as (k, -1), but the top one comes as the pair (7, 8).
    for (int k = 0; k <= 8; ++k)
    {
        // A new reverb for each level keeps the tail of the previous one out of the energy sum.
        FdnReverb reverb;
        prepareShort (reverb, 48000.0, 512);
        reverb.setParam (FdnReverb::size, (float)k / 8.0f);
        // 20000 samples hold the whole response of 19344, so no energy is cut off at the end.
        const auto out = render (reverb, impulse (20000), 512);
        EXPECT_EQ (reverb.activeLevelPair(), k == 8 ? std::make_pair (7, 8) : std::make_pair (k, -1)) << k;
        const double time = energy (out.left) + energy (out.right);
        // 32768 is the next power of two above 20000, so the transform sees the full render plus
        // zeros.
        const double spectrum = spectralEnergy (out.left, 32768) + spectralEnergy (out.right, 32768);
        // The wet DC blocker takes the responses' DC: less than 0.1 % of their energy.
        EXPECT_NEAR (time / expected, 1.0, 1e-3) << "level " << k;
        EXPECT_NEAR (spectrum / expected, 1.0, 1e-3) << "level " << k;
    }
}

TEST (FdnReverb, FullSizeWeightsTheTopLevelsZeroAndOneAndPlaysTheBuiltInResponse)
{
    FdnReverb reverb;
    prepareShort (reverb, 48000.0, 256);
    reverb.setParam (FdnReverb::size, 1.0f);
    const auto out = render (reverb, impulse (20000), 256);
    EXPECT_EQ (reverb.activeLevelPair(), std::make_pair (7, 8));
    const auto& builtIn = BuiltInResponse::get();
    // The stretch target past the envelope's last sample is silence, so the last sample drops out;
    // the response is heard through the wet DC blocker.
    auto left = builtIn.left, right = builtIn.right;
    left.back() = right.back() = 0.0f;
    // The expected signal is filtered in double over the response's full length, so the blocker's
    // own slow recovery is part of the comparison and not counted as an error.
    const auto expectedLeft = test::dcBlocked (left, 48000.0),
               expectedRight = test::dcBlocked (right, 48000.0);
    for (std::size_t i = 0; i < builtIn.left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], expectedLeft[i], 1e-6) << i;
        ASSERT_NEAR (out.right[i], expectedRight[i], 1e-6) << i;
    }
}

TEST (FdnReverb, BetweenLevelsTheOutputCrossfadesLinearly)
{
    const auto input = noise (12000, 300);
    // Each call builds its own reverb, so the renders at different sizes share nothing but the
    // input.
    auto at = [&] (float size)
    {
        FdnReverb reverb;
        prepareShort (reverb, 48000.0, 128);
        reverb.setParam (FdnReverb::size, size);
        auto out = render (reverb, input, 128);
        return std::make_pair (out, reverb.activeLevelPair());
    };
    // Size 0.3 lies at 0.3 × 8 = 2.4 on the level scale: between levels 2 and 3, with weights 0.6
    // and 0.4. Sizes 0.25 and 0.375 play those two levels alone.
    const auto [mixed, levels] = at (0.3f);
    EXPECT_EQ (levels, std::make_pair (2, 3));
    const auto level2 = at (0.25f).first, level3 = at (0.375f).first;
    for (std::size_t i = 0; i < input.left.size(); ++i)
        ASSERT_NEAR (mixed.left[i], 0.6f * level2.left[i] + 0.4f * level3.left[i], 2e-5) << i;
    EXPECT_EQ (at (0.5f).second, std::make_pair (4, -1));
    EXPECT_EQ (at (0.0f).second, std::make_pair (0, -1));
}

TEST (FdnReverb, ShortDelayMovesTheResponseAndZeroKeepsTheCurrentSample)
{
    for (float ms : {0.0f, 10.0f, 60.0f, 90.0f})
    {
        FdnReverb reverb;
        prepareShort (reverb, 48000.0, 512);
        reverb.setParam (FdnReverb::size, 1.0f);
        reverb.setParam (FdnReverb::shortDelay, ms);
        const auto out = render (reverb, impulse (4000), 512);
        // The delay stops at 60 ms, so 90 ms must give the same 2880 samples as 60 ms does; 10 ms
        // gives 480.
        const int delay = (int)std::lround (std::min (ms, 60.0f) * 48.0f);
        const auto& builtIn = BuiltInResponse::get();
        std::vector<double> shifted (4000, 0.0);
        for (int i = delay; i < 4000; ++i)
            shifted[(std::size_t)i] = builtIn.right[(std::size_t) (i - delay)];
        const auto expected = test::dcBlocked (shifted, 48000.0);
        // The right channel is compared because it has energy near its start, where the left is
        // almost silent, so an offset shows from the first samples.
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (out.right[(std::size_t)i], expected[(std::size_t)i], 1e-6)
                << ms << " ms, sample " << i;
    }
}

TEST (FdnReverb, MixZeroReturnsTheInputAndMixHalfBlends)
{
    const auto input = noise (3000, 3000);
    FdnReverb dryOnly, wetOnly, half;
    for (auto* r : {&dryOnly, &wetOnly, &half})
        r->prepare (48000.0, 256, 2);
    // Mix is set after prepare, and the comparison below is exact from sample 0, so a mix that
    // glided in from its earlier value would fail.
    dryOnly.setParam (FdnReverb::mix, 0.0f);
    half.setParam (FdnReverb::mix, 0.5f);
    EXPECT_EQ (render (dryOnly, input, 256).left, input.left);
    const auto wet = render (wetOnly, input, 256);
    const auto blend = render (half, input, 256);
    for (std::size_t i = 0; i < input.left.size(); ++i)
        ASSERT_NEAR (blend.left[i], 0.5f * (wet.left[i] + input.left[i]), 1e-6);
}

TEST (FdnReverb, ScaleMinChangesOnlyAfterCollectGarbageAndRetiresTheOldSet)
{
    const auto input = impulse (6000);
    FdnReverb reverb, reference;
    prepareShort (reverb, 48000.0, 512);
    prepareShort (reference, 48000.0, 512);
    reverb.setParam (FdnReverb::size, 0.0f);
    reference.setParam (FdnReverb::size, 0.0f);
    // Setting the smallest stretch does not alter the sound by itself: the exact match below shows
    // that the set from prepare is still playing.
    reverb.setParam (FdnReverb::shortScaleMin, 0.2f);
    EXPECT_EQ (render (reverb, input, 512).left, render (reference, input, 512).left);

    // This call makes the new set available, and the next render takes it over. The reset clears
    // the tail of the first render, so the comparison with the rebuilt reverb starts from silence
    // on both sides.
    reverb.collectGarbage();
    reverb.reset();
    FdnReverb rebuilt;
    // This reverb has the new stretch before prepare, so its first set is already the one the
    // other reverb reaches by the hand-over.
    rebuilt.setParam (FdnReverb::shortScaleMin, 0.2f);
    prepareShort (rebuilt, 48000.0, 512);
    rebuilt.setParam (FdnReverb::size, 0.0f);
    const auto changed = render (reverb, input, 512);
    EXPECT_EQ (changed.left, render (rebuilt, input, 512).left);
    EXPECT_NE (changed.left, render (reference, input, 512).left);
    // The replaced set is only parked when the new one is taken; it goes away at the next
    // collectGarbage.
    EXPECT_EQ (reverb.retiredSets(), 1);
    reverb.collectGarbage();
    EXPECT_EQ (reverb.retiredSets(), 0);
}

TEST (FdnReverb, SetsOfOneRateAndScaleShareTheirSpectraAndNoOthers)
{
    const auto first = StretchedIrSet::build (48000.0, 0.55f);
    const auto second = StretchedIrSet::build (48000.0, 0.55f);
    const auto otherScale = StretchedIrSet::build (48000.0, 0.3f);
    const auto otherRate = StretchedIrSet::build (44100.0, 0.55f);
    for (int side = 0; side < 2; ++side)
    {
        const auto& mine = first->sides[(std::size_t)side];
        EXPECT_TRUE (mine.sharesBlendWith (second->sides[(std::size_t)side])) << side;
        EXPECT_FALSE (mine.sharesBlendWith (otherScale->sides[(std::size_t)side])) << side;
        EXPECT_FALSE (mine.sharesBlendWith (otherRate->sides[(std::size_t)side])) << side;
    }
    // The two sides of one set have different responses, so they must not share spectra even
    // though rate and scale agree.
    EXPECT_FALSE (first->sides[0].sharesBlendWith (first->sides[1]));
    EXPECT_EQ (otherRate->sides[0].responseLength(), 17773);
}

TEST (FdnReverb, At44100EachLevelHoldsTheResampledLength)
{
    const auto responses = StretchedIrSet::responses (44100.0, 0.55f);
    // Nine levels with two sides each make 18 responses. All have the same length whatever their
    // stretch: 19344 × 44100 / 48000 = 17772.3, and the expected count is the next whole number.
    ASSERT_EQ (responses.size(), 18u);
    for (const auto& r : responses)
        EXPECT_EQ (r.size(), 17773u);
}

TEST (FdnReverb, LongCharacterRunsTheTankWithItsGain)
{
    FdnReverb reverb;
    reverb.setParam (FdnReverb::mode, 1.0f);
    reverb.setParam (FdnReverb::size, 0.25f);
    reverb.prepare (48000.0, 512, 2);
    const auto input = noise (8000, 500);
    const auto out = render (reverb, input, 512);

    ReverbTank tank;
    tank.prepare (48000.0);
    ReverbTank::Settings s;
    const auto& d = FdnReverb::defaults;
    // The values are matched by position, so the order of the defaults and the order of the
    // members in Settings must both stay in step with this list. Only the two entries with a
    // product follow the size, here 0.25.
    s = {d[8],
         d[9],
         d[10] + d[11] * 0.25f,
         d[12] + d[13] * 0.25f,
         d[14],
         d[15],
         d[16],
         d[17],
         d[18],
         d[19],
         d[20],
         d[21],
         d[22],
         d[23],
         d[24],
         d[25],
         d[26],
         d[27]};
    // The gain in decibels also moves with size, and dividing by 20 turns it into an amplitude
    // factor.
    const float gain = (float)std::pow (10.0, (d[6] + d[7] * 0.25) / 20.0);
    auto expected = input;
    for (int offset = 0; offset < 8000; offset += 512)
    {
        // The tank is updated and run on the same block boundaries as render uses, the last block
        // being 320 samples, so that settings take effect at the same samples in both.
        tank.update (s);
        tank.process (expected.left.data() + offset, expected.right.data() + offset,
                      std::min (512, 8000 - offset));
    }
    std::vector<double> scaled (expected.left.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = (double)(expected.left[i] * gain);
    const auto heard = test::dcBlocked (scaled, 48000.0);
    double level = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], heard[i], 1e-6) << i;
        level += std::fabs (out.left[i]);
    }
    // Two silent signals would also match sample by sample; this makes sure the tank was heard.
    EXPECT_GT (level, 1.0);
}

TEST (FdnReverb, BlocksLongerThanMaxBlockAreTakenInChunks)
{
    const auto input = noise (5000, 2000);
    FdnReverb whole, pieces;
    whole.prepare (48000.0, 256, 2);
    pieces.prepare (48000.0, 256, 2);
    // The first render hands over all 5000 samples in one call, though the reverb was prepared for
    // 256. Exact equality means its inner chunks must behave just like separate calls of 256.
    EXPECT_EQ (render (whole, input, 5000).left, render (pieces, input, 256).left);
}

TEST (FdnReverb, AMonoChannelPlaysAsBothChannelsOfAPair)
{
    for (float mode : {0.0f, 1.0f})
    {
        auto input = noise (3000, 1000);
        input.right = input.left;
        FdnReverb mono, stereo;
        for (auto* r : {&mono, &stereo})
            r->setParam (FdnReverb::mode, mode);
        mono.prepare (48000.0, 256, 1);
        stereo.prepare (48000.0, 256, 2);
        auto single = input.left;
        // The blocks are fed by hand because render passes two channels.
        for (int offset = 0; offset < 3000; offset += 256)
        {
            float* channel[] = {single.data() + offset};
            mono.process (channel, 1, std::min (256, 3000 - offset));
        }
        EXPECT_EQ (single, render (stereo, input, 256).left) << mode;
    }
}

TEST (FdnReverb, ProcessAllocatesNothingInEitherCharacterNorAtAHandOver)
{
    // Size 0.3 keeps two levels playing at once, and the new set is built before counting starts,
    // since building may allocate. The counted part covers the hand-over, 20 blocks of each
    // character, the switch between them and the reset.
    FdnReverb reverb;
    reverb.prepare (48000.0, 512, 2);
    reverb.setParam (FdnReverb::size, 0.3f);
    reverb.setParam (FdnReverb::shortScaleMin, 0.3f);
    reverb.collectGarbage(); // a new set waits for the audio thread
    auto input = noise (512, 512);
    float* channels[] = {input.left.data(), input.right.data()};
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                if (i == 20)
                    reverb.setParam (FdnReverb::mode, 1.0f); // message-thread call, allocation free
                reverb.process (channels, 2, 512);
            }
            reverb.reset();
        });
    EXPECT_EQ (count.total(), 0);
    // Shows that the hand-over did take place during the counted calls, with the old set kept for
    // later release.
    EXPECT_EQ (reverb.retiredSets(), 1);
}
} // namespace
} // namespace halvek::fx

namespace halvek::fx
{
namespace
{
// The fewest frames of silence after which the reverb says it has rung out.
std::int64_t framesToRest (const FdnReverb& reverb)
{
    // A binary search that needs restsAfter to be monotonic: once true for some count, true for
    // all larger ones. The answer stays between low and high throughout. If no tested count rests,
    // the result is the upper bound of 2^40 frames, about 265 days at 48 kHz.
    std::int64_t low = 0, high = std::int64_t{1} << 40;
    while (low < high)
    {
        const std::int64_t middle = low + (high - low) / 2;
        if (reverb.restsAfter (middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Looks through all levels and both sides, so the result bounds the ring-out at whatever size is
// playing.
std::int64_t longestResponse (double rate, float scaleMin)
{
    std::size_t longest = 0;
    for (const auto& response : StretchedIrSet::responses (rate, scaleMin))
        longest = std::max (longest, response.size());
    return (std::int64_t)longest;
}

// The rest check follows the set the reverb plays: one built by a second prepare at another rate,
// and one taken from the hand-over after a change of the smallest stretch, wait as long as a
// reverb made with those from the start, and never less than their longest response and the DC
// blocker's fall after it.
TEST (FdnReverb, TheRestCheckWaitsForTheResponseOfTheSetItPlays)
{
    // Each case starts at firstRate and ends at rate with scaleMin. Where the two rates are equal
    // there is no second prepare, so the new set can only arrive through the hand-over.
    struct Case
    {
        const char* name;
        double firstRate, rate;
        float scaleMin;
    };
    const Case cases[] = {
        {"prepared again at a higher rate", 48000.0, 96000.0, 0.55f},
        {"prepared again at a lower rate", 96000.0, 22050.0, 0.55f},
        {"a new set handed over", 48000.0, 48000.0, 0.2f},
    };
    const auto silence = [] {
        return Stereo{std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f)};
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FdnReverb reverb, fresh;
        // The plate's decay at its shortest, so that the short character's response sets the wait.
        for (auto* r : {&reverb, &fresh})
            for (const auto shortest : {FdnReverb::longDecayLowMin, FdnReverb::longDecayLowSpan,
                                        FdnReverb::longDecayHighMin, FdnReverb::longDecayHighSpan,
                                        FdnReverb::longSize, FdnReverb::longPredelay, FdnReverb::longEarlyMs})
                r->setParam (shortest, 0.0f);
        prepareShort (reverb, c.firstRate, 512);
        // A block is played first so that the reverb has already run with its first set before
        // that set is replaced.
        render (reverb, silence(), 512);
        if (c.rate != c.firstRate)
            prepareShort (reverb, c.rate, 512);
        reverb.setParam (FdnReverb::shortScaleMin, c.scaleMin);
        reverb.collectGarbage();
        // Both reverbs play two silent blocks after their last setup step, so they are compared at
        // the same point and any waiting set has had a process call in which to be taken.
        render (reverb, silence(), 512);
        render (reverb, silence(), 512);

        fresh.setParam (FdnReverb::shortScaleMin, c.scaleMin);
        prepareShort (fresh, c.rate, 512);
        render (fresh, silence(), 512);
        render (fresh, silence(), 512);

        // The lower bound below uses 0.44 s because the 5 Hz pole decays as e^(−31.4·t), and a
        // fall of 120 dB, a factor of a million, needs 13.8 / 31.4 = 0.44 s. At 48 kHz that is
        // 21120 frames on top of the response.
        const auto waited = framesToRest (reverb);
        EXPECT_EQ (waited, framesToRest (fresh));
        // The DC blocker after the convolution takes 0.44 s to fall by 120 dB once the response ends.
        EXPECT_GE (waited, longestResponse (c.rate, c.scaleMin) + (std::int64_t) (0.44 * c.rate));
    }
}
} // namespace
} // namespace halvek::fx
