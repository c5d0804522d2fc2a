// Every tone kind alike, created through the catalogue and run through the render's protocol:
// block partition, bad samples, defaults, latency and allocation.
#include "fx/kinds/InsertKindTable.h"
#include "tests/fx/support/KindChecks.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"
#include "tests/fx/tone/ToneKinds.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace halvek::fx
{
namespace
{
constexpr double toneKindsTableRate = 48000.0;
constexpr int maxBlock = 512;

// Programme: hits over a chord, a quiet passage and a loud tail, with noise, in the shape of two
// seconds squeezed into `frames` (the chord keeps its pitch).
test::Signals programme (int frames)
{
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / toneKindsTableRate;
        const double u = 2.0 * i / frames; // where in the two-second shape
        const double hit = std::exp (-std::fmod (u, 0.3) * 25.0);
        const double level = u < 0.8 ? 0.7 * hit : u < 1.3 ? 0.05 : 1.4 * hit;
        x[0][(std::size_t)i] =
            (float)(level * (std::sin (2 * test::pi * 110 * t) + 0.5 * std::sin (2 * test::pi * 1730 * t))) +
            noise (random);
        x[1][(std::size_t)i] = (float)(level * std::sin (2 * test::pi * 220 * t + 1.0)) + noise (random);
    }
    return x;
}

// Enough frames for several blocks of every partition below, hits, the quiet passage and the tail.
constexpr int partitionFrames = 8192;
// Half a second, for the comparisons of whole renders.
constexpr int programmeFrames = 24000;
// Past the last bad-sample burst (60000 frames in).
constexpr int burstFrames = 64000;

test::Signals render (const test::ToneCase& c, int blockSize, test::Signals x)
{
    auto module = test::createKind (c.key, c.settings, toneKindsTableRate, maxBlock);
    test::runKind (*module, x, blockSize);
    return x;
}

class ToneKindsTableTest : public ::testing::TestWithParam<test::ToneCase>
{
};

TEST_P (ToneKindsTableTest, OutputDoesNotDependOnTheBlockPartition)
{
    const auto reference = render (GetParam(), 1, programme (partitionFrames));
    for (const int blockSize : {64, maxBlock, 3 * maxBlock + 1})
        EXPECT_LT (test::largestDifference (render (GetParam(), blockSize, programme (partitionFrames)), reference),
                   1e-6)
            << blockSize;
    EXPECT_GT (test::largestDifference (reference, programme (partitionFrames)), 1e-3); // the kind did something
}

TEST_P (ToneKindsTableTest, NanInfinityAndDenormalBurstsPlayAsZeros)
{
    const auto bursts = test::withBadSampleBursts (programme (burstFrames), maxBlock);
    const auto expected = render (GetParam(), maxBlock, bursts.zeroed);
    const auto got = render (GetParam(), maxBlock, bursts.poisoned);
    for (const auto& channel : got)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (test::largestDifference (got, expected), 1e-6);
}

TEST_P (ToneKindsTableTest, AModuleNeverGivenParametersPlaysAsOneGivenEveryDefault)
{
    const auto defaults = parameterDefaults (GetParam().key);
    ASSERT_FALSE (defaults.empty());
    test::ToneCase untouched{GetParam().key, {}};
    test::ToneCase explicitDefaults = untouched;
    for (std::size_t i = 0; i < defaults.size(); ++i)
        explicitDefaults.settings.emplace_back ((int)i, defaults[i]);
    EXPECT_EQ (render (untouched, 256, programme (programmeFrames)),
               render (explicitDefaults, 256, programme (programmeFrames)));
}

TEST_P (ToneKindsTableTest, UnknownIndexesChangeNothing)
{
    const auto plain = render (GetParam(), 256, programme (programmeFrames));
    auto extra = GetParam();
    const auto count = (int)parameterDefaults (extra.key).size();
    extra.settings.emplace_back (count, 99.0f);
    extra.settings.emplace_back (-1, 99.0f);
    EXPECT_EQ (render (extra, 256, programme (programmeFrames)), plain);
}

TEST_P (ToneKindsTableTest, MeasuredLatencyIsTheReportedOneAndBypassDelaysByIt)
{
    auto module = test::createKind (GetParam().key, GetParam().settings, toneKindsTableRate, maxBlock);
    const int reported = module->latencySamples();
    EXPECT_GE (reported, 0);
    EXPECT_LE (reported, module->maxLatencySamples());
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    test::Signals x{test::Signal (9600), test::Signal (9600)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = noise (random);
    const auto dry = x;
    test::runKind (*module, x, maxBlock);
    EXPECT_EQ (test::correlationDelay (dry[0], x[0], 64), reported);

    // Bypassed, a fresh module passes the signal delayed by exactly the same count.
    auto bypassed = test::createKind (GetParam().key, GetParam().settings, toneKindsTableRate, maxBlock);
    bypassed->bypassed.store (true);
    auto through = dry;
    test::runKind (*bypassed, through, 100);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < through[c].size(); ++i)
            ASSERT_EQ (through[c][i], i < (std::size_t)reported ? 0.0f : dry[c][i - (std::size_t)reported])
                << i;
}

TEST_P (ToneKindsTableTest, ProcessAllocatesNothing)
{
    auto module = test::createKind (GetParam().key, GetParam().settings, toneKindsTableRate, maxBlock);
    auto x = programme (partitionFrames);
    const auto count = halvek::test::countAllocations (
        [&]
        {
            test::runKind (*module, x, 3 * maxBlock + 1);
            module->setParam (0, 1.0f); // a change on the way: the update allocates nothing either
            test::runKind (*module, x, 64);
        });
    EXPECT_EQ (count.total(), 0);
}

INSTANTIATE_TEST_SUITE_P (ToneKinds, ToneKindsTableTest, ::testing::ValuesIn (test::toneCases()),
                          [] (const auto& info) { return test::caseName (info.param, info.index); });
} // namespace
} // namespace halvek::fx
