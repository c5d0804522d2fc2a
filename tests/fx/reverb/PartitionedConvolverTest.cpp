// Partitioned convolution against direct double-precision convolution: every stage layout, both
// staggers, block sizes that cut through every stage boundary, exact delays, reset and no
// allocation while processing.
#include "fx/reverb/PartitionedConvolver.h"
#include "tests/fx/reverb/ConvolutionOracle.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace halvek::fx
{
namespace
{
using test::decayingNoise;
using test::directConvolution;

// Dense noise at the start and again later, when every stage is in its steady state, with single
// impulses between: the oracle skips the silent samples, so long responses stay cheap to check.
std::vector<float> sparseSignal (int length)
{
    auto x = test::noise (length, 7);
    for (int i = 0; i < length; ++i)
    {
        // The lone samples fall on multiples of 997. As that is a prime, they land at ever
        // different offsets within power-of-two partitions.
        const bool dense = i < 3000 || (i >= 20000 && i < 21500);
        if (!dense && i % 997 != 0)
            x[(std::size_t)i] = 0.0f;
    }
    return x;
}

// Runs the convolver over the whole input in blocks of `block` samples.
std::vector<std::vector<float>> run (PartitionedConvolver& convolver, const std::vector<float>& input,
                                     int block)
{
    const int channels = convolver.channels();
    const int n = (int)input.size();
    // The outputs start at -99, a value the results stay far from, so a sample the convolver fails
    // to write shows up as a large error instead of passing as silence.
    std::vector<std::vector<float>> out ((std::size_t)channels, std::vector<float> ((std::size_t)n, -99.0f));
    std::vector<float*> pointers ((std::size_t)channels);
    for (int offset = 0; offset < n; offset += block)
    {
        const int count = std::min (block, n - offset);
        for (int c = 0; c < channels; ++c)
            pointers[(std::size_t)c] = out[(std::size_t)c].data() + offset;
        // One input feeds all channels, and each channel writes through its own pointer, moved
        // along to the current block.
        convolver.process (input.data() + offset, pointers.data(), count);
    }
    return out;
}

// `expected` sets the number of samples compared, so `actual` must be at least as long.
double worstError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max (worst, std::fabs ((double)actual[i] - expected[i]));
    return worst;
}

struct Case
{
    int length;
    float stagger;
    int block;
};

class ConvolutionCase : public ::testing::TestWithParam<Case>
{
};

TEST_P (ConvolutionCase, EqualsDirectConvolutionWithinTheResponsesL1Norm)
{
    const auto [length, stagger, block] = GetParam();
    const auto h = decayingNoise (length, (std::uint32_t)length);
    // The second dense stretch ends at 21500, so `length` + 22000 lets its tail run out
    // completely: 40000 taps take 62000 samples. The minimum of 24000 applies to the short
    // responses.
    const int n = std::max (length + 22000, 24000);
    const auto x = sparseSignal (n);
    const auto expected = directConvolution (x, h, n);

    PartitionedConvolver convolver;
    const float* response = h.data();
    convolver.init (&response, &length, 1, stagger);
    const auto out = run (convolver, x, block);
    // The error allowed follows the L1 norm, which bounds the output level for a given input peak.
    // A fixed limit would be too strict for long responses or too lax for short ones.
    EXPECT_LE (worstError (out[0], expected), 1e-5 * test::l1Norm (h));
}

// Makes 7 x 2 x 4 = 56 cases. Length 64 needs no stage, and 65, 513, 2049 and 8193 are the lengths
// for which the layout test expects one to four. Blocks of 63 and 65 drift against boundaries at
// multiples of 64, a single sample is the smallest block, and 4096 spans many partitions in one
// call.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int length : {1, 64, 65, 513, 2049, 8193, 40000})
        for (float stagger : {0.0f, 0.5f})
            for (int block : {1, 63, 65, 4096})
                cases.push_back ({length, stagger, block});
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Lengths, ConvolutionCase, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              // Test names may hold only letters, digits and underscores, so the
                              // stagger is written times ten to avoid the dot: 0.5 gives
                              // "length65_stagger5_block63". The names must also be unique.
                              return "length" + std::to_string (info.param.length) + "_stagger" +
                                     std::to_string ((int)(info.param.stagger * 10)) + "_block" +
                                     std::to_string (info.param.block);
                          });

TEST (PartitionedConvolver, ChannelsOfDifferentLengthsShareTheLongestLayout)
{
    const auto left = decayingNoise (700, 1);
    const auto right = decayingNoise (9000, 2);
    const float* responses[] = {left.data(), right.data()};
    const int lengths[] = {700, 9000};
    PartitionedConvolver convolver;
    convolver.init (responses, lengths, 2, 0.5f);
    // 9000 taps need four stages, and the 700-tap channel has to go through the same layout and
    // still come out right.
    EXPECT_EQ (convolver.stageCount(), 4);

    // The dense input ends at 21500 and the longest response adds 8999 samples, so 32000 covers
    // the full tail.
    const int n = 32000;
    const auto x = sparseSignal (n);
    const auto out = run (convolver, x, 65);
    EXPECT_LE (worstError (out[0], directConvolution (x, left, n)), 1e-5 * test::l1Norm (left));
    EXPECT_LE (worstError (out[1], directConvolution (x, right, n)), 1e-5 * test::l1Norm (right));
}

TEST (PartitionedConvolver, ABlendPlaysTheWeightedSumOfItsResponsesAndIsSilentUnweighted)
{
    const auto a = decayingNoise (9000, 4), b = decayingNoise (5000, 5), c = decayingNoise (700, 6);
    const float* responses[] = {a.data(), b.data(), c.data()};
    const int lengths[] = {9000, 5000, 700};
    PartitionedConvolver blend;
    // Unlike init(), which gives every response its own output, initBlend() folds all three into a
    // single output.
    blend.initBlend (responses, lengths, 3, 0.3f);
    EXPECT_EQ (blend.channels(), 1);
    EXPECT_EQ (blend.blendCount(), 3);
    const int n = 32000;
    const auto x = sparseSignal (n);
    // No weights have been set yet, so the output must be exactly zero although the input is not.
    for (const auto& out : run (blend, x, 100))
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));

    // The silent run has already filled the input history. Without this reset its tail would sound
    // in the next run and break the comparison with an oracle that starts from silence.
    blend.reset();
    const float weights[] = {0.25f, 0.0f, -1.5f};
    blend.setWeights (weights);
    // By linearity a blend equals one convolution with the weighted sum of the responses. The sum
    // has the length of the longest; past sample 700 only 0.25 times `a` is left, since `b` has
    // weight zero.
    std::vector<float> sum (9000, 0.0f);
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] = 0.25f * a[i] + (i < c.size() ? -1.5f * c[i] : 0.0f);
    const auto out = run (blend, x, 100);
    EXPECT_LE (worstError (out[0], directConvolution (x, sum, n)), 1e-5 * test::l1Norm (sum));
}

TEST (PartitionedConvolver, BlendsOfSharedResponsesEachPlayTheirOwnWeights)
{
    const auto a = decayingNoise (9000, 4), b = decayingNoise (3000, 5);
    const float* responses[] = {a.data(), b.data()};
    const int lengths[] = {9000, 3000};
    // The responses are transformed once and both convolvers use the result, so each must keep its
    // weights and its input history to itself.
    const auto shared = PartitionedConvolver::transformBlend (responses, lengths, 2);
    PartitionedConvolver first, second;
    first.initBlend (shared, 0.0f);
    second.initBlend (shared, 0.7f);
    EXPECT_TRUE (first.sharesBlendWith (second));
    // The first plays `a` alone, so it is compared with `a` directly; the second needs the
    // weighted sum below.
    const float firstWeights[] = {1.0f, 0.0f}, secondWeights[] = {-0.5f, 2.0f};
    first.setWeights (firstWeights);
    second.setWeights (secondWeights);

    const int n = 32000;
    const auto x = sparseSignal (n);
    // Interleaved blocks, so that either one's state written between the other's blocks would show.
    std::vector<float> outFirst ((std::size_t)n), outSecond ((std::size_t)n);
    for (int offset = 0; offset < n; offset += 100)
    {
        const int count = std::min (100, n - offset);
        float* p1 = outFirst.data() + offset;
        float* p2 = outSecond.data() + offset;
        first.process (x.data() + offset, &p1, count);
        second.process (x.data() + offset, &p2, count);
    }
    std::vector<float> sum (9000, 0.0f);
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] = -0.5f * a[i] + (i < b.size() ? 2.0f * b[i] : 0.0f);
    EXPECT_LE (worstError (outFirst, directConvolution (x, a, n)), 1e-5 * test::l1Norm (a));
    EXPECT_LE (worstError (outSecond, directConvolution (x, sum, n)), 1e-5 * test::l1Norm (sum));
}

TEST (PartitionedConvolver, UnitImpulseAtDDelaysByExactlyD)
{
    const int n = 50000;
    const auto x = test::noise (n, 3);
    // The delays sit on both sides of the places where the layout changes: tap 63 is the last that
    // is convolved directly, and taps 64, 512, 2048, 8192 and 32768 are those for which the layout
    // test expects another stage. A partition placed one sample off would shift the noise and show
    // as a large error.
    for (int d : {0, 1, 63, 64, 65, 511, 512, 2047, 2048, 8191, 8192, 32767, 32768, 40000})
    {
        std::vector<float> h ((std::size_t)d + 1, 0.0f);
        h[(std::size_t)d] = 1.0f;
        PartitionedConvolver convolver;
        const float* response = h.data();
        const int length = d + 1;
        convolver.init (&response, &length, 1, 0.5f);
        const auto out = run (convolver, x, 100);
        double worst = 0.0;
        // Before sample `d` the output must be silent, afterwards the input shifted by `d`. The
        // longest delay still leaves 10000 samples to compare.
        for (int t = 0; t < n; ++t)
            worst = std::max (worst, std::fabs ((double)out[0][(std::size_t)t] -
                                                (t >= d ? x[(std::size_t) (t - d)] : 0.0)));
        EXPECT_LE (worst, 1e-5) << "delay " << d;
    }
}

TEST (PartitionedConvolver, ShortResponseBuildsNoStageAndConvolvesDirectly)
{
    const auto h = decayingNoise (64, 9);
    PartitionedConvolver convolver;
    const float* response = h.data();
    const int length = 64;
    convolver.init (&response, &length, 1, 0.0f);
    EXPECT_EQ (convolver.stageCount(), 0);
    EXPECT_EQ (convolver.ringSize(), 2);

    struct Layout
    {
        int length;
        int stages;
        int ring;
    };
    // Each length is one above a power of two and expects one stage more than the length before
    // it.
    for (const auto& [len, stageCount, ring] :
         {Layout{65, 1, 256}, Layout{513, 2, 1024}, Layout{2049, 3, 4096}, Layout{8193, 4, 16384},
          Layout{32769, 5, 65536}})
    {
        const auto longer = decayingNoise (len, 1);
        const float* p = longer.data();
        // The same convolver is set up again each time, so init() must replace the former layout
        // completely, not add to it.
        convolver.init (&p, &len, 1, 0.0f);
        EXPECT_EQ (convolver.stageCount(), stageCount) << len;
        EXPECT_EQ (convolver.ringSize(), ring) << len;
    }
}

TEST (PartitionedConvolver, EmptyAndMissingResponsesGiveSilence)
{
    PartitionedConvolver convolver;
    // A null pointer counts as an empty response even with a length of 100, and so does a null
    // with a negative length. Both still keep their channel, and its output has to be written with
    // zeros.
    const float* responses[] = {nullptr, nullptr};
    const int lengths[] = {100, -5};
    convolver.init (responses, lengths, 2, 0.0f);
    EXPECT_EQ (convolver.channels(), 2);
    const auto out = run (convolver, test::noise (500, 1), 64);
    for (const auto& channel : out)
        for (float v : channel)
            EXPECT_EQ (v, 0.0f);
}

TEST (PartitionedConvolver, ZeroLengthBlockChangesNothing)
{
    const auto h = decayingNoise (3000, 4);
    const float* response = h.data();
    const int length = 3000;
    PartitionedConvolver a, b;
    a.init (&response, &length, 1, 0.0f);
    b.init (&response, &length, 1, 0.0f);
    const auto x = test::noise (6000, 5);
    std::vector<float> outA (6000), outB (6000);
    float* pa = outA.data();
    float* pb = outB.data();
    for (int offset = 0; offset < 6000; offset += 100)
    {
        // `a` gets an empty call before every real block while `b` does not. If that call moved a
        // position or touched the history, the two outputs would part.
        a.process (x.data() + offset, &pa, 0);
        // process() takes an array of channel pointers, so the shifted pointer needs a variable
        // whose address can be passed.
        float* shiftedA = pa + offset;
        float* shiftedB = pb + offset;
        a.process (x.data() + offset, &shiftedA, 100);
        b.process (x.data() + offset, &shiftedB, 100);
    }
    EXPECT_EQ (outA, outB);
}

TEST (PartitionedConvolver, ResetEqualsAFreshConvolver)
{
    const auto h = decayingNoise (9000, 6);
    const float* response = h.data();
    const int length = 9000;
    const auto x = sparseSignal (24000);
    PartitionedConvolver used, fresh;
    used.init (&response, &length, 1, 0.5f);
    fresh.init (&response, &length, 1, 0.5f);
    // 12345 samples stop 57 samples into a block of 64, so reset() must bring back the position
    // within the partitions as well as clear the history.
    run (used, test::noise (12345, 8), 77);
    used.reset();
    EXPECT_EQ (run (used, x, 64)[0], run (fresh, x, 64)[0]);
}

TEST (PartitionedConvolver, ProcessAllocatesNothing)
{
    // 40000 taps are long enough to bring in the largest layout tested above.
    const auto h = decayingNoise (40000, 10);
    const float* response = h.data();
    const int length = 40000;
    PartitionedConvolver convolver;
    convolver.init (&response, &length, 1, 0.5f);
    const auto x = test::noise (70000, 11);
    std::vector<float> out (x.size());
    float* p = out.data();
    const auto count = halvek::test::countAllocations (
        [&]
        {
            // Only whole blocks are run: 136 of them, leaving out the last 368 samples. The
            // buffers are made before counting starts, so the count covers the convolver alone.
            for (int offset = 0; offset + 512 <= (int)x.size(); offset += 512)
            {
                float* o = p + offset;
                convolver.process (x.data() + offset, &o, 512);
            }
            convolver.reset();
        });
    EXPECT_EQ (count.total(), 0);
}
} // namespace
} // namespace halvek::fx
