// Every circuit compressor kind alike: block partition, bad samples, defaults, latency and
// allocation.
#include "tests/fx/dynamics/KindAdapter.h"
#include "tests/fx/dynamics/LinkedKindCases.h"
#include "tests/fx/support/KindChecks.h"
#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace halvek::fx
{
namespace
{
// Runs every circuit and linked compressor through the same checks, most of them comparing two
// renders of one programme that should agree. A render scales the input, builds and prepares a new
// compressor and feeds it blocks of a chosen size, so two renders differ only in what the test
// varies. This works because the programme is the same on each call and no instance is reused
// between renders.
constexpr double kindsTableRate = 48000.0;
constexpr int maxBlock = 512;

// Two seconds of programme: a loud chord burst, a quiet passage and a decaying tail, with noise.
test::Signals programme()
{
    // The fixed seed makes every call return the same noise, without which separately generated
    // inputs could not be compared.
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    test::Signals x{test::Signal (96000), test::Signal (96000)};
    for (int i = 0; i < 96000; ++i)
    {
        const double t = i / kindsTableRate;
        // Loud at 0.8 for half a second, then 0.05 until 1.2 s, then a tail that falls from 0.6 to
        // about 0.054 at the end. The steps make the compressors attack, recover and release
        // within one render.
        const double level = t < 0.5 ? 0.8 : t < 1.2 ? 0.05 : 0.6 * std::exp (-(t - 1.2) * 3.0);
        x[0][(std::size_t)i] = (float)(level * (std::sin (2 * 3.14159265 * 110 * t) +
                                                0.5 * std::sin (2 * 3.14159265 * 1730 * t))) +
                               noise (random);
        x[1][(std::size_t)i] = (float)(level * std::sin (2 * 3.14159265 * 220 * t + 1.0)) + noise (random);
    }
    return x;
}

// The signal is taken by value because both the scaling and the processing overwrite it.
test::Signals render (const test::KindCase& c, int blockSize, test::Signals x)
{
    for (auto& channel : x)
        for (auto& v : channel)
            v *= c.inputScale;
    auto kind = c.build();
    kind->prepare (kindsTableRate, maxBlock);
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, x, blockSize);
    return x;
}

class KindsTableTest : public ::testing::TestWithParam<test::KindCase>
{
};

TEST_P (KindsTableTest, OutputDoesNotDependOnTheBlockPartition)
{
    // One-frame blocks serve as the reference, since they leave no room for anything computed once
    // per longer block. The largest size, 1537, exceeds the prepared maximum of 512, so the kind
    // has to cope with more frames than it was prepared for.
    const auto reference = render (GetParam(), 1, programme());
    for (const int blockSize : {64, maxBlock, 3 * maxBlock + 1})
        EXPECT_LT (test::largestDifference (render (GetParam(), blockSize, programme()), reference), 1e-6)
            << blockSize;
    double energy = 0.0;
    for (float v : reference[0])
        energy += v * v;
    // Two silent outputs would also agree, so the reference must carry real signal.
    EXPECT_GT (energy, 1.0);
}

TEST_P (KindsTableTest, NanInfinityAndDenormalBurstsPlayAsZeros)
{
    // Both versions have their bursts at the same places, one with bad values and one with zeros.
    // Equal output therefore also shows that nothing bad stayed in the filters or envelopes after
    // a burst.
    const auto bursts = test::withBadSampleBursts (programme(), maxBlock);
    const auto expected = render (GetParam(), maxBlock, bursts.zeroed);
    const auto got = render (GetParam(), maxBlock, bursts.poisoned);
    // Finiteness is checked first, because comparisons with NaN are false and a search for the
    // largest difference could pass over it.
    for (const auto& channel : got)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (test::largestDifference (got, expected), 1e-6);
}

TEST_P (KindsTableTest, AKindNeverGivenParametersPlaysAsOneGivenEveryDefault)
{
    test::KindCase untouched = GetParam();
    // Only the settings go; the case keeps its input scale, so both renders get the same level.
    untouched.settings.clear();
    test::KindCase explicitDefaults = untouched;
    for (int i = 0; i < (int)untouched.defaults.size(); ++i)
        explicitDefaults.settings.emplace_back (i, untouched.defaults[(std::size_t)i]);
    // The difference must be exactly 0: setting a parameter to its default may not even change
    // rounding.
    EXPECT_EQ (test::largestDifference (render (untouched, 256, programme()),
                                        render (explicitDefaults, 256, programme())),
               0.0);
    const auto k = untouched.make();
    EXPECT_EQ (k->paramCount(), (int)untouched.defaults.size());
}

TEST_P (KindsTableTest, MeasuredAndReportedLatencyAreZero)
{
    auto kind = GetParam().build();
    EXPECT_EQ (kind->latencySamples(), 0);
    kind->prepare (kindsTableRate, maxBlock);
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    test::Signals x{test::Signal (9600), test::Signal (9600)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = noise (random) * GetParam().inputScale;
    // Copied after scaling but before the in-place processing, as the reference for the
    // correlation.
    const auto dry = x[0];
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, x, maxBlock);
    // White noise correlates sharply at one lag only, so a delay of even one sample would move the
    // peak away from 0.
    EXPECT_EQ (test::correlationDelay (dry, x[0], 64), 0);
}

TEST_P (KindsTableTest, ProcessAllocatesNothingAndIgnoresUnknownParameters)
{
    auto kind = GetParam().build();
    kind->prepare (kindsTableRate, maxBlock);
    // The programme and the prepared kind exist before counting starts, so that only allocations
    // made while processing are counted.
    auto x = programme();
    const auto count = halvek::test::countAllocations (
        [&]
        {
            test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, x,
                               3 * maxBlock + 1);
        });
    EXPECT_EQ (count.total(), 0);

    auto plain = render (GetParam(), 256, programme());
    test::KindCase extra = GetParam();
    // The first index past the list and -1 are the nearest invalid ones on either side; a write
    // through either would change the render.
    extra.settings.emplace_back ((int)extra.defaults.size(), 99.0f);
    extra.settings.emplace_back (-1, 99.0f);
    EXPECT_EQ (test::largestDifference (render (extra, 256, programme()), plain), 0.0);
}

TEST_P (KindsTableTest, MonoBlocksProcessTheLeftChannelAlone)
{
    auto kind = GetParam().build();
    kind->prepare (kindsTableRate, maxBlock);
    auto x = programme();
    // The channel array holds a single pointer here, so the kind must go by the channel count and
    // not reach for a right channel.
    test::Signals mono{x[0]};
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, mono, maxBlock);
    for (float v : mono[0])
        ASSERT_TRUE (std::isfinite (v));
    // Finite output alone would also come from a kind that skipped mono blocks, so the signal must
    // have changed.
    EXPECT_NE (mono[0], x[0]);
}

// Test names may hold only letters, digits and underscores, while the case names contain spaces,
// so they are converted first.
INSTANTIATE_TEST_SUITE_P (CircuitKinds, KindsTableTest, ::testing::ValuesIn (test::kindCases()),
                          [] (const auto& info) { return test::testNameOf (info.param.name); });
// A second suite over the same fixture: a test added above automatically runs for the linked kinds
// as well.
INSTANTIATE_TEST_SUITE_P (LinkedKinds, KindsTableTest, ::testing::ValuesIn (test::linkedKindCases()),
                          [] (const auto& info) { return test::testNameOf (info.param.name); });
} // namespace
} // namespace halvek::fx
