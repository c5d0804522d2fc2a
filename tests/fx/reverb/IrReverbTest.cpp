// The impulse-response reverb: mono, stereo, three- and four-channel responses against direct
// convolution of the normalised, trimmed response; pre-delay, cut filters, mix and output gain,
// fades between responses, chunked long blocks, the retire ring and no allocation.
#include "fx/reverb/IrReverb.h"
#include "tests/fx/reverb/ConvolutionOracle.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;
using Channels = std::vector<std::vector<float>>;

struct Stereo
{
    std::vector<float> left, right;
};

// The signal is taken by value and processed in place, so the caller's input stays intact for the
// oracle. The last block is cut to what is left: 5000 samples in blocks of 256 give 19 full blocks
// and one of 136. Both channels must have the same length, as only the left one is measured.
Stereo render (IrReverb& reverb, Stereo input, int block)
{
    const int n = (int)input.left.size();
    for (int offset = 0; offset < n; offset += block)
    {
        float* channels[] = {input.left.data() + offset, input.right.data() + offset};
        reverb.process (channels, 2, std::min (block, n - offset));
    }
    return input;
}

// Noise for the first `burst` samples, then silence in which the tail can ring out. `burst` may
// not exceed `length`; when they are equal nothing is silenced. The two seeds differ, so swapped
// or mixed channels would show up.
Stereo stereoNoise (int length, int burst)
{
    Stereo s{test::noise (length, 21), test::noise (length, 22)};
    std::fill (s.left.begin() + burst, s.left.end(), 0.0f);
    std::fill (s.right.begin() + burst, s.right.end(), 0.0f);
    return s;
}

// The oracle's own normalisation: loudest channel energy 1/16, cut after the last sample above
// 1e-5 of the peak.
Channels normalised (Channels c)
{
    // One gain is taken from the loudest channel and applied to them all, which keeps the balance
    // between channels. The response needs at least one nonzero sample, since the gain divides by
    // the root of this energy.
    double loudest = 0.0;
    for (const auto& x : c)
    {
        double e = 0.0;
        for (float v : x)
            e += (double)v * v;
        loudest = std::max (loudest, e);
    }
    float peak = 0.0f;
    for (auto& x : c)
        for (auto& v : x)
        {
            // A lone sample of 1.0 has energy 1 and becomes 0.25, whose square is the 1/16 aimed
            // for. The peak is gathered after scaling, so the threshold below compares like with
            // like.
            v = (float)(v * 0.25 / std::sqrt (loudest));
            peak = std::max (peak, std::fabs (v));
        }
    // Starting at 1 keeps at least one sample. The cut is shared: the channel whose audible part
    // ends last decides the length of them all.
    std::size_t end = 1;
    for (const auto& x : c)
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs (x[i]) > peak * 1e-5f)
                end = std::max (end, i + 1);
    for (auto& x : c)
        x.resize (end);
    return c;
}

// `b` must be at least as long as `a`, whose length the result takes.
std::vector<double> sum (const std::vector<double>& a, const std::vector<double>& b)
{
    auto r = a;
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] += b[i];
    return r;
}

// The expected signal sets how many samples are compared, so `actual` must be at least that long.
// Only the largest error is reported, which gives one failure instead of thousands.
void expectClose (const std::vector<float>& actual, const std::vector<double>& expected, double tolerance)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max (worst, std::fabs (actual[i] - expected[i]));
    EXPECT_LE (worst, tolerance);
}

Channels responseWithQuietTail (int channels, int length)
{
    Channels c;
    for (int i = 0; i < channels; ++i)
    {
        // A seed per channel keeps the channels distinct, so a wrong routing cannot pass as the
        // right one.
        auto x = test::decayingNoise (length, (std::uint32_t) (100 + i));
        for (auto& v : x)
            v *= (float)(1 + i);                     // loudest channel last
        x.resize ((std::size_t)length + 500, 1e-9f); // below 1e-5 of the peak: trimmed
        c.push_back (std::move (x));
    }
    return c;
}

TEST (IrReverb, ConvolvesLikeTheNormalisedTrimmedResponse)
{
    for (int channelCount : {1, 2, 3, 4})
    {
        const auto asset = responseWithQuietTail (channelCount, 3000);
        // Of a three-channel response only the first two channels are expected to play. The third
        // is the loudest, so if it still counted towards the normalisation, the other two would
        // come out too quiet and the comparison would fail.
        Channels used (asset.begin(), asset.begin() + (channelCount == 3 ? 2 : channelCount));
        const auto h = normalised (used);
        // Each channel is 3500 samples long with its quiet tail, and 3000 must be left after the
        // trim.
        EXPECT_EQ (IrSet::prepareResponse (asset, 48000.0)[0].size(), 3000u) << channelCount;

        IrReverb reverb;
        reverb.prepare (48000.0, 256, 2);
        reverb.setResponse (asset);
        // The burst ends at 4000 and the response adds 2999 samples, so the whole tail has sounded
        // by 7000 and the rest checks that nothing follows it.
        const int n = 9000;
        const auto input = stereoNoise (n, 4000);
        const auto out = render (reverb, input, 200);

        const auto& hl = h[0];
        // A mono response serves both outputs; a pair gives one channel to each side.
        const auto& hr = h.size() >= 2 ? h[1] : h[0];
        std::vector<double> expectedL, expectedR;
        // Four channels form a matrix: 0 is left to left, 1 left to right, 2 right to left and 3
        // right to right. Each output is therefore the sum of two convolutions.
        if (h.size() == 4)
        {
            expectedL = sum (test::directConvolution (input.left, h[0], n),
                             test::directConvolution (input.right, h[2], n));
            expectedR = sum (test::directConvolution (input.left, h[1], n),
                             test::directConvolution (input.right, h[3], n));
        }
        else
        {
            expectedL = test::directConvolution (input.left, hl, n);
            expectedR = test::directConvolution (input.right, hr, n);
        }
        // The reverb high-passes its wet signal, so the oracle must do the same before the two can
        // be compared.
        expectedL = test::dcBlocked (expectedL, 48000.0);
        expectedR = test::dcBlocked (expectedR, 48000.0);
        // The L1 norm bounds how far a convolution can amplify its input's peak, so the tolerance
        // grows with the level the output can reach.
        double l1 = 0.0;
        for (const auto& x : h)
            l1 = std::max (l1, test::l1Norm (x));
        SCOPED_TRACE (channelCount);
        expectClose (out.left, expectedL, 2e-5 * l1);
        expectClose (out.right, expectedR, 2e-5 * l1);
    }
}

// With zero energy there is no gain to compute, so the samples must stay exactly zero instead of
// turning into NaN, and the trim still leaves one. An empty response or an empty channel yields a
// set that exists but is not ready.
TEST (IrReverb, SilentResponseIsNotScaledAndKeepsOneSample)
{
    const auto prepared = IrSet::prepareResponse ({std::vector<float> (100, 0.0f)}, 48000.0);
    ASSERT_EQ (prepared.size(), 1u);
    EXPECT_EQ (prepared[0], std::vector<float> (1, 0.0f));
    EXPECT_FALSE (IrSet::build ({}, 48000.0)->ready);
    EXPECT_FALSE (IrSet::build ({{}}, 48000.0)->ready);
}

TEST (IrReverb, PreDelayShiftsTheWetSignal)
{
    IrReverb reverb;
    // The pre-delay is in milliseconds: 10 ms at 48 kHz is 480 samples, so the impulse at 3 must
    // come out at 483, scaled to 0.25 by the normalisation.
    reverb.setParam (IrReverb::predelay, 10.0f);
    reverb.prepare (48000.0, 512, 2);
    reverb.setResponse ({{1.0f}});
    Stereo input{std::vector<float> (2000, 0.0f), std::vector<float> (2000, 0.0f)};
    input.left[3] = 1.0f;
    const auto out = render (reverb, input, 512);
    std::vector<double> wet (2000, 0.0);
    wet[3 + 480] = 0.25;
    const auto expected = test::dcBlocked (wet, 48000.0);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (out.left[(std::size_t)i], expected[(std::size_t)i], 1e-6) << i;
}

// Measures the gain in dB that the wet path gives a sine. The one-sample response does no more
// than scale the signal, which leaves the filters as the only thing that shapes the result.
double toneGain (float lowcut, float highcut, double frequency)
{
    IrReverb reverb;
    reverb.setParam (IrReverb::lowcut, lowcut);
    reverb.setParam (IrReverb::highcut, highcut);
    reverb.prepare (48000.0, 480, 2);
    reverb.setResponse ({{1.0f}});
    Stereo input{std::vector<float> (24000), std::vector<float> (24000)};
    for (int i = 0; i < 24000; ++i)
        input.left[(std::size_t)i] = input.right[(std::size_t)i] =
            (float)std::sin (2.0 * pi * frequency * i / 48000.0);
    const auto out = render (reverb, input, 480);
    double outEnergy = 0.0, inEnergy = 0.0;
    // The first quarter second is skipped so that the filters have settled. The 12000 samples
    // measured hold a whole number of half cycles for each tone tested, 25 of them at 50 Hz, so
    // the energy ratio does not depend on the phase.
    for (int i = 12000; i < 24000; ++i)
    {
        outEnergy += (double)out.left[(std::size_t)i] * out.left[(std::size_t)i];
        inEnergy += (double)input.left[(std::size_t)i] * input.left[(std::size_t)i];
    }
    return 10.0 * std::log10 (outEnergy / (inEnergy * 0.0625)); // the unit response is normalised to 0.25
}

TEST (IrReverb, CutFiltersShapeOnlyWhenSwitchedOn)
{
    // Off, the cuts leave only the wet DC blocker: a one-pole high-pass at 5 Hz, |H|² = f² / (f² + 5²).
    EXPECT_NEAR (toneGain (20.0f, 20000.0f, 50.0), 10.0 * std::log10 (2500.0 / 2525.0), 0.01);
    EXPECT_NEAR (toneGain (20.0f, 20000.0f, 15000.0), 0.0, 0.01);
    // 50 Hz lies a factor of 20 below the cut. A first-order slope would reach only about -26 dB
    // there, so the -40 dB limit demands a steeper filter.
    EXPECT_LT (toneGain (1000.0f, 20000.0f, 50.0), -40.0);
    EXPECT_NEAR (toneGain (1000.0f, 20000.0f, 8000.0), 0.0, 0.2);
    EXPECT_LT (toneGain (20.0f, 1000.0f, 15000.0), -40.0);
    EXPECT_NEAR (toneGain (20.0f, 1000.0f, 100.0), 0.0, 0.2);
}

// The response is loaded so that any wet signal leaking through at mix zero would show. The gain
// is set before prepare() and must hold from the first sample, without a ramp.
TEST (IrReverb, MixZeroReturnsTheInputTimesTheOutputGain)
{
    IrReverb reverb;
    reverb.setParam (IrReverb::mix, 0.0f);
    reverb.setParam (IrReverb::output, 6.0f);
    reverb.prepare (48000.0, 256, 2);
    reverb.setResponse ({test::decayingNoise (1000, 1)});
    const auto input = stereoNoise (2000, 2000);
    const auto out = render (reverb, input, 256);
    // 6 dB is 10^(6/20) = 10^0.3, about 1.995.
    const auto g = (float)std::pow (10.0, 0.3);
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_NEAR (out.left[i], input.left[i] * g, 1e-6);
}

TEST (IrReverb, OutputGainRampsGeometricallyOntoItsExactTarget)
{
    IrReverb reverb;
    reverb.setParam (IrReverb::mix, 0.0f);
    reverb.prepare (48000.0, 1024, 2);
    // Set after prepare(), so the gain has to travel from 0 dB to -24 dB instead of starting
    // there.
    reverb.setParam (IrReverb::output, -24.0f);
    Stereo ones{std::vector<float> (2000, 1.0f), std::vector<float> (2000, 1.0f)};
    const auto out = render (reverb, ones, 1024);
    const int length = 960; // 0.02 s
    const auto target = (float)std::pow (10.0, -1.2);
    // The 960th sample must equal the target exactly; a ramp that only multiplied its way down
    // could end a rounding error beside it.
    EXPECT_EQ (out.left[length - 1], target);
    EXPECT_EQ (out.left[1999], target);
    // Halfway in time is halfway in dB.
    EXPECT_NEAR (20.0 * std::log10 (out.left[length / 2 - 1]), -12.0, 0.05);
    // The sample before is still above the target, so the ramp does not end early.
    EXPECT_GT (out.left[length - 2], target);
}

TEST (IrReverb, ANewResponseFadesInOverFiftyMillisecondsAndTheOldIsRetired)
{
    IrReverb reverb;
    reverb.prepare (48000.0, 480, 2);
    reverb.setResponse ({{1.0f}});
    Stereo ones{std::vector<float> (480, 1.0f), std::vector<float> (480, 1.0f)};
    render (reverb, ones, 480);
    // The first response starts at full level, with no fade from silence.
    EXPECT_FALSE (reverb.isFading());

    reverb.setResponse ({{0.0f, 1.0f}}); // the same level, one sample later
    reverb.setResponse ({});             // replaces the waiting set at once: fade to silence
    // The wet signal: 0.25 for the first block, then faded out linearly over 2400 samples; heard
    // through the wet DC blocker.
    std::vector<double> wet (480 * 6);
    // The fade begins with the second block: sample 480 has lost 1/2400 of its level and sample
    // 2879 all of it.
    for (std::size_t i = 0; i < wet.size(); ++i)
        wet[i] = i < 480 ? 0.25 : 0.25 * (1.0 - std::min ((double)(i - 479) / 2400.0, 1.0));
    const auto expected = test::dcBlocked (wet, 48000.0);
    auto out = render (reverb, ones, 480);
    EXPECT_TRUE (reverb.isFading());
    EXPECT_NEAR (out.left[0], expected[480], 1e-6);
    // Together with the block above this makes five blocks of 480, exactly the 2400 samples of the
    // fade.
    for (int block = 0; block < 4; ++block)
        out = render (reverb, ones, 480);
    EXPECT_FALSE (reverb.isFading());
    EXPECT_NEAR (out.left[479], expected[480 * 6 - 1], 1e-6);
    // Only the set that played is counted here; the one replaced while still waiting never reached
    // the ring.
    EXPECT_EQ (reverb.retiredSets(), 1);
    reverb.collectGarbage();
    EXPECT_EQ (reverb.retiredSets(), 0);
}

TEST (IrReverb, BlocksLongerThanMaxBlockAreTakenInChunks)
{
    const auto input = stereoNoise (5000, 3000);
    IrReverb whole, pieces;
    for (auto* r : {&whole, &pieces})
    {
        r->prepare (48000.0, 256, 2);
        r->setResponse ({test::decayingNoise (3000, 5), test::decayingNoise (2000, 6)});
    }
    // Exact equality, not a tolerance: one call with 5000 samples must do the same arithmetic as
    // calls within the prepared block size.
    const auto a = render (whole, input, 5000), b = render (pieces, input, 256);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (IrReverb, AMonoChannelPlaysAsBothChannelsOfAPair)
{
    auto input = stereoNoise (3000, 1000);
    // With equal inputs the stereo reverb's left output is what the mono one must match. The
    // response's two channels differ, so a mono path that mixed them would fail.
    input.right = input.left;
    IrReverb mono, stereo;
    mono.prepare (48000.0, 256, 1);
    stereo.prepare (48000.0, 256, 2);
    for (auto* r : {&mono, &stereo})
        r->setResponse ({test::decayingNoise (1500, 1), test::decayingNoise (1500, 2)});
    auto single = input.left;
    for (int offset = 0; offset < 3000; offset += 256)
    {
        float* channel[] = {single.data() + offset};
        mono.process (channel, 1, std::min (256, 3000 - offset));
    }
    EXPECT_EQ (single, render (stereo, input, 256).left);
}

TEST (IrReverb, ProcessAllocatesNothingAcrossHandOversAndFades)
{
    IrReverb reverb;
    reverb.prepare (48000.0, 512, 2);
    reverb.setResponse ({test::decayingNoise (9000, 1)});
    auto input = stereoNoise (512, 512);
    float* channels[] = {input.left.data(), input.right.data()};
    reverb.process (channels, 2, 512);
    // This set is still waiting when counting starts, so the counted calls cover its hand-over and
    // the whole fade, besides the changed filter. They run 10240 samples, longer than both the
    // fade and the response.
    reverb.setResponse ({test::decayingNoise (9000, 2), test::decayingNoise (9000, 3)});
    reverb.setParam (IrReverb::lowcut, 200.0f);
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (int i = 0; i < 20; ++i)
                reverb.process (channels, 2, 512);
            reverb.process (channels, 2, 0);
            reverb.reset();
        });
    EXPECT_EQ (count.total(), 0);
}

struct Dummy
{
    int id;
};

TEST (SetHandOver, AFullRetireRingIsNeverOverwrittenAndThePendingSetWaits)
{
    SetHandOver<Dummy> handOver;
    // The ring accepts exactly `ringCapacity` objects and then refuses.
    for (int i = 0; i < SetHandOver<Dummy>::ringCapacity; ++i)
        EXPECT_TRUE (handOver.retire (new Dummy{i}));
    EXPECT_FALSE (handOver.hasRoom (1));
    // A refused object stays with the caller, which is why one on the stack can be used here.
    Dummy extra{99};
    EXPECT_FALSE (handOver.retire (&extra));

    // offer() drains first, so fill the ring again behind the new offer.
    handOver.offer (std::make_unique<Dummy> (Dummy{100}));
    for (int i = 0; i < SetHandOver<Dummy>::ringCapacity; ++i)
        handOver.retire (new Dummy{i});
    EXPECT_EQ (handOver.take (1), nullptr); // no room: the set keeps waiting
    handOver.drain();
    Dummy* taken = handOver.take (2);
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->id, 100);
    // take() hands ownership to the caller.
    delete taken;
}
} // namespace
} // namespace halvek::fx
