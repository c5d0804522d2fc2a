// The sample-rate converter: the design figures of known conversions, tones that keep frequency
// and level, block-split independence, refused arguments that keep the state, and no allocation.
#include "fx/reverb/Resampler.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;
// The first figure is the stopband attenuation in dB, the same 140 that is passed to kaiserBeta()
// below. The refusal test shows that 19.9 and 200.1 are out of range for it, and 0 and 99.5 for
// the second.
const Resampler::Quality assetQuality{140.0f, 5.0f};

// Converts a whole mono signal in blocks whose sizes come from `sizes` in turn.
std::vector<float> convert (Resampler& r, const std::vector<float>& input, const std::vector<int>& sizes)
{
    // `sizes` is used in a cycle and must hold positive numbers no larger than the block size
    // given to prepare(). The end of the signal is not flushed: what the filter still holds when
    // the input runs out is missing from the result.
    std::vector<float> result;
    std::vector<float> out;
    std::size_t offset = 0, next = 0;
    while (offset < input.size())
    {
        const int n = std::min<int> (sizes[next++ % sizes.size()], (int)(input.size() - offset));
        // The number of samples written varies from call to call, so the buffer takes the upper
        // bound and only the written part is kept.
        out.assign ((std::size_t)r.maxOutputSamples (n), 0.0f);
        const float* in = input.data() + offset;
        float* o = out.data();
        const int written = r.process (&in, n, &o);
        EXPECT_LE (written, r.maxOutputSamples (n));
        result.insert (result.end(), out.begin(), out.begin() + written);
        // Progress is counted in input samples; a call may consume input without giving any
        // output.
        offset += (std::size_t)n;
    }
    return result;
}

std::vector<float> sine (double frequency, double rate, int length, double amplitude)
{
    std::vector<float> s ((std::size_t)length);
    for (int i = 0; i < length; ++i)
        s[(std::size_t)i] = (float)(amplitude * std::sin (2.0 * pi * frequency * i / rate));
    return s;
}

TEST (Resampler, FiguresOf44100To48000AtTheAssetQuality)
{
    const auto design = Resampler::designFilter (44100.0, 48000.0, assetQuality, Resampler::Phase::linear, 0);
    // 48000/44100 divided by the common factor 300 is 160/147.
    EXPECT_EQ (design.up, 160);
    EXPECT_EQ (design.down, 147);
    EXPECT_EQ (design.prototypeLength, 58867);
    // Kaiser's formula for high attenuations gives 0.1102 x (140 - 8.7) = 14.46926.
    EXPECT_NEAR (kaiserBeta (140.0), 14.46926, 1e-5);

    Resampler r;
    ASSERT_TRUE (r.prepare (4096, 2, Resampler::Phase::linear, 0, 44100.0, 48000.0, assetQuality));
    EXPECT_EQ (r.upFactor(), 160);
    EXPECT_EQ (r.downFactor(), 147);
    // The prototype is dealt out over 160 phases: 58867/160 = 367.9, rounded up to 368.
    EXPECT_EQ (r.tapsPerPhase(), 368);
    // The latency is in output samples: half the prototype, 58866/2 = 29433 steps at the raised
    // rate, divided by 147 gives 200.22.
    EXPECT_NEAR (r.latency(), 200.22, 0.005);
    // 4096 x 160/147 is 4458.2, so the bound leaves a little room above the exact ratio.
    EXPECT_EQ (r.maxOutputSamples (4096), 4460);
}

TEST (Resampler, FiguresOfHalvingAndDoubling)
{
    struct Figures
    {
        double in, out;
        std::int64_t up, down;
        int prototype, taps;
        double latency;
    };
    // Both directions share a prototype of 737 taps, whose centre is 368 steps in. Halving divides
    // that by 2 for a latency of 184 and keeps all taps in one phase; doubling keeps 368 and
    // splits the taps over two phases, 368.5 rounded up to 369.
    for (const auto& f :
         {Figures{96000, 48000, 1, 2, 737, 737, 184.0}, Figures{48000, 96000, 2, 1, 737, 369, 368.0}})
    {
        const auto design = Resampler::designFilter (f.in, f.out, assetQuality, Resampler::Phase::linear, 0);
        EXPECT_EQ (design.prototypeLength, f.prototype);
        Resampler r;
        ASSERT_TRUE (r.prepare (512, 1, Resampler::Phase::linear, 0, f.in, f.out, assetQuality));
        EXPECT_EQ (r.upFactor(), f.up);
        EXPECT_EQ (r.downFactor(), f.down);
        EXPECT_EQ (r.tapsPerPhase(), f.taps);
        EXPECT_DOUBLE_EQ (r.latency(), f.latency);
    }
}

// The converted tone equals the analytic tone at the new rate, delayed by the latency.
TEST (Resampler, ToneKeepsFrequencyAndLevel)
{
    struct Conversion
    {
        double in, out, frequency;
        Resampler::Phase phase;
    };
    for (const auto& c : {Conversion{44100, 48000, 1000, Resampler::Phase::linear},
                          Conversion{48000, 44100, 3000, Resampler::Phase::linear},
                          Conversion{96000, 48000, 5000, Resampler::Phase::linear},
                          Conversion{48000, 96000, 440, Resampler::Phase::linear}})
    {
        Resampler r;
        ASSERT_TRUE (r.prepare (1024, 1, c.phase, 0, c.in, c.out, assetQuality));
        const auto out = convert (r, sine (c.frequency, c.in, (int)c.in, 0.5), {1024});
        const double latency = r.latency();
        double worst = 0.0;
        // Both ends are left out, where the filter still sees the sudden start of the tone or the
        // output stops. For 44100 to 48000 this skips 2 x 200 + 100 = 500 samples on each side.
        const int from = (int)latency * 2 + 100, to = (int)out.size() - (int)latency * 2 - 100;
        ASSERT_GT (to, from);
        for (int t = from; t < to; ++t)
        {
            // Linear phase delays all frequencies equally, so the analytic tone can be shifted by
            // the latency even when that is a fraction such as 200.22.
            const double expected = 0.5 * std::sin (2.0 * pi * c.frequency * (t - latency) / c.out);
            worst = std::max (worst, std::fabs (out[(std::size_t)t] - expected));
        }
        EXPECT_LT (worst, 1e-4) << c.in << " to " << c.out;
    }
}

TEST (Resampler, MinimumPhaseKeepsTheToneLevelWithLessDelay)
{
    Resampler linear, minimum;
    ASSERT_TRUE (linear.prepare (1024, 1, Resampler::Phase::linear, 0, 96000, 48000, assetQuality));
    ASSERT_TRUE (minimum.prepare (1024, 1, Resampler::Phase::minimum, 0, 96000, 48000, assetQuality));
    // The linear filter delays by 184 samples here, so the minimum-phase one must stay below 46.
    EXPECT_LT (minimum.latency(), linear.latency() / 4);
    const auto out = convert (minimum, sine (1000, 96000, 96000, 0.5), {1024});
    float peak = 0.0f;
    // Only the peak is compared, because the delay of a minimum-phase filter depends on the
    // frequency. At 48 output samples per cycle the highest sample lies close to the true peak.
    for (std::size_t t = 2000; t < out.size() - 2000; ++t)
        peak = std::max (peak, std::fabs (out[t]));
    EXPECT_NEAR (peak, 0.5, 1e-3);
}

TEST (Resampler, AnyBlockSplitGivesTheSameOutput)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> input (30000);
    for (auto& v : input)
        v = uniform (random);
    // A fractional ratio, a halving and a doubling. When halving with blocks of one sample, not
    // every call can give an output, so the position between outputs has to survive from call to
    // call.
    for (const auto& [in, out] :
         {std::pair{44100.0, 48000.0}, std::pair{96000.0, 48000.0}, std::pair{48000.0, 96000.0}})
    {
        Resampler whole, pieces, single;
        ASSERT_TRUE (whole.prepare (30000, 1, Resampler::Phase::linear, 0, in, out, assetQuality));
        ASSERT_TRUE (pieces.prepare (4096, 1, Resampler::Phase::linear, 0, in, out, assetQuality));
        ASSERT_TRUE (single.prepare (1, 1, Resampler::Phase::linear, 0, in, out, assetQuality));
        const auto expected = convert (whole, input, {30000});
        // The sizes add up to 5406, so after five rounds and the blocks of 1 and 7 the next 4096
        // is cut to the remaining 2962. The outputs must be bit-identical.
        EXPECT_EQ (convert (pieces, input, {1, 7, 4096, 300, 2, 1000}), expected);
        EXPECT_EQ (convert (single, input, {1}), expected);
    }
}

TEST (Resampler, EqualWholeHertzRatesPassThrough)
{
    Resampler r;
    // Rates are compared as whole hertz: 48000.3 rounds to 48000, so no filter runs and the
    // samples come through unchanged, without latency.
    ASSERT_TRUE (r.prepare (256, 1, Resampler::Phase::linear, 0, 48000.0, 48000.3, assetQuality));
    EXPECT_TRUE (r.isPassThrough());
    EXPECT_EQ (r.latency(), 0.0);
    EXPECT_EQ (r.maxOutputSamples (100), 100);
    const std::vector<float> input{0.25f, -1.0f, 0.5f};
    EXPECT_EQ (convert (r, input, {3}), input);
}

TEST (Resampler, ExtraDelayAtOneToOneFiltersAndDelays)
{
    Resampler plain, delayed;
    // A requested extra delay makes the converter filter even at equal rates. The two requests
    // differ by 5 samples, and so must the latencies.
    ASSERT_TRUE (plain.prepare (256, 1, Resampler::Phase::linear, 1, 48000, 48000, assetQuality));
    ASSERT_TRUE (delayed.prepare (256, 1, Resampler::Phase::linear, 6, 48000, 48000, assetQuality));
    EXPECT_FALSE (delayed.isPassThrough());
    EXPECT_DOUBLE_EQ (delayed.latency() - plain.latency(), 5.0);
    std::vector<float> impulse (4000, 0.0f);
    impulse[100] = 1.0f;
    const auto out = convert (delayed, impulse, {256});
    // Compared by magnitude, as a filter's impulse response also has negative lobes. The peak must
    // sit exactly the reported latency after the impulse at 100.
    const auto peak = std::max_element (out.begin(), out.end(),
                                        [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
    EXPECT_EQ (peak - out.begin(), 100 + (long)delayed.latency());
    double area = 0.0; // unity gain at DC
    for (float v : out)
        area += v;
    EXPECT_NEAR (area, 1.0, 1e-4);
}

TEST (Resampler, RefusedArgumentsKeepTheState)
{
    std::vector<float> input (5000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float)std::sin (0.01 * (double)i);
    Resampler touched, untouched;
    ASSERT_TRUE (touched.prepare (512, 1, Resampler::Phase::linear, 0, 44100, 48000, assetQuality));
    ASSERT_TRUE (untouched.prepare (512, 1, Resampler::Phase::linear, 0, 44100, 48000, assetQuality));
    const std::vector<float> first (input.begin(), input.begin() + 2500),
        second (input.begin() + 2500, input.end());
    // Both converters take in the first half of the signal, so there is history and a position
    // between samples for a refused prepare() to damage.
    EXPECT_EQ (convert (touched, first, {333}), convert (untouched, first, {333}));

    using P = Resampler::Phase;
    // Each call has one bad argument and is otherwise valid, so a refusal can be traced to that
    // argument.
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, 48000, {19.9f, 5.0f}));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, 48000, {200.1f, 5.0f}));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, 48000, {140.0f, 0.0f}));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, 48000, {140.0f, 99.5f}));
    EXPECT_FALSE (touched.prepare (512, 0, P::linear, 0, 44100, 48000, assetQuality));
    EXPECT_FALSE (touched.prepare (0, 1, P::linear, 0, 44100, 48000, assetQuality));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 0, 48000, assetQuality));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, -1, assetQuality));
    // Positive rates that round to 0 Hz have no ratio.
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 0.3, 48000, assetQuality));
    EXPECT_FALSE (touched.prepare (512, 1, P::linear, 0, 44100, 0.49, assetQuality));

    EXPECT_EQ (touched.tapsPerPhase(), 368);
    // The second half must go on seamlessly from the first; a converter that had been cleared
    // would differ from its untouched twin here.
    EXPECT_EQ (convert (touched, second, {333}), convert (untouched, second, {333}));
}

TEST (Resampler, TooFineARatioIsRefused)
{
    Resampler r;
    // 44100 and 44101 have no common factor, so the ratio cannot be reduced and would need 44101
    // phases.
    EXPECT_FALSE (r.prepare (512, 1, Resampler::Phase::linear, 0, 44100, 44101, assetQuality));
    const std::vector<float> input (100, 1.0f);
    std::vector<float> out (200);
    const float* in = input.data();
    float* o = out.data();
    // After a refused first prepare() there is no filter, and process() reports zero samples
    // written.
    EXPECT_EQ (r.process (&in, 100, &o), 0);
}

TEST (Resampler, ProcessAllocatesNothing)
{
    Resampler r;
    ASSERT_TRUE (r.prepare (4096, 2, Resampler::Phase::linear, 0, 44100, 48000, assetQuality));
    // The outputs hold 5000 samples, above the bound of 4460 for a block of 4096.
    std::vector<float> a (4096, 0.5f), b (4096, -0.5f), oa (5000), ob (5000);
    const float* in[] = {a.data(), b.data()};
    float* out[] = {oa.data(), ob.data()};
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (int i = 0; i < 4; ++i)
                r.process (in, 4096, out);
        });
    EXPECT_EQ (count.total(), 0);
}
} // namespace
} // namespace halvek::fx
