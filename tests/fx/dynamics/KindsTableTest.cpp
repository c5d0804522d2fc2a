// Every circuit compressor kind alike: block partition, bad samples, defaults, latency and
// allocation.
#include "tests/fx/dynamics/KindAdapter.h"
#include "tests/fx/dynamics/LinkedKindCases.h"
#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

// Two seconds of programme: a loud chord burst, a quiet passage and a decaying tail, with noise.
test::Signals programme()
{
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    test::Signals x{test::Signal (96000), test::Signal (96000)};
    for (int i = 0; i < 96000; ++i)
    {
        const double t = i / rate;
        const double level = t < 0.5 ? 0.8 : t < 1.2 ? 0.05 : 0.6 * std::exp (-(t - 1.2) * 3.0);
        x[0][(std::size_t)i] = (float)(level * (std::sin (2 * 3.14159265 * 110 * t) +
                                                0.5 * std::sin (2 * 3.14159265 * 1730 * t))) +
                               noise (random);
        x[1][(std::size_t)i] = (float)(level * std::sin (2 * 3.14159265 * 220 * t + 1.0)) + noise (random);
    }
    return x;
}

test::Signals render (const test::KindCase& c, int blockSize, test::Signals x)
{
    for (auto& channel : x)
        for (auto& v : channel)
            v *= c.inputScale;
    auto kind = c.build();
    kind->prepare (rate, maxBlock);
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, x, blockSize);
    return x;
}

class KindsTableTest : public ::testing::TestWithParam<test::KindCase>
{
};

TEST_P (KindsTableTest, OutputDoesNotDependOnTheBlockPartition)
{
    const auto reference = render (GetParam(), 1, programme());
    for (const int blockSize : {64, maxBlock, 3 * maxBlock + 1})
        EXPECT_LT (test::largestDifference (render (GetParam(), blockSize, programme()), reference), 1e-6)
            << blockSize;
    double energy = 0.0;
    for (float v : reference[0])
        energy += v * v;
    EXPECT_GT (energy, 1.0);
}

TEST_P (KindsTableTest, NanInfinityAndDenormalBurstsPlayAsZeros)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min() * 77.0f;
    struct Burst
    {
        int channel, from, count;
        float value;
    };
    const Burst bursts[] = {{0, 1000, 1, nan},         {1, 5000, 1, -inf},        {0, 20000, maxBlock, inf},
                            {1, 30000, maxBlock, nan}, {0, 40000, 300, denormal}, {0, 60000, 3, -denormal}};
    auto zeroed = programme();
    auto poisoned = programme();
    for (const auto& b : bursts)
        for (int i = b.from; i < b.from + b.count; ++i)
        {
            zeroed[(std::size_t)b.channel][(std::size_t)i] = 0.0f;
            poisoned[(std::size_t)b.channel][(std::size_t)i] = b.value;
        }
    const auto expected = render (GetParam(), maxBlock, zeroed);
    const auto got = render (GetParam(), maxBlock, poisoned);
    for (const auto& channel : got)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (test::largestDifference (got, expected), 1e-6);
}

TEST_P (KindsTableTest, AKindNeverGivenParametersPlaysAsOneGivenEveryDefault)
{
    test::KindCase untouched = GetParam();
    untouched.settings.clear();
    test::KindCase explicitDefaults = untouched;
    for (int i = 0; i < (int)untouched.defaults.size(); ++i)
        explicitDefaults.settings.emplace_back (i, untouched.defaults[(std::size_t)i]);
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
    kind->prepare (rate, maxBlock);
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    test::Signals x{test::Signal (9600), test::Signal (9600)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = noise (random) * GetParam().inputScale;
    const auto dry = x[0];
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, x, maxBlock);
    EXPECT_EQ (test::correlationDelay (dry, x[0], 64), 0);
}

TEST_P (KindsTableTest, ProcessAllocatesNothingAndIgnoresUnknownParameters)
{
    auto kind = GetParam().build();
    kind->prepare (rate, maxBlock);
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
    extra.settings.emplace_back ((int)extra.defaults.size(), 99.0f);
    extra.settings.emplace_back (-1, 99.0f);
    EXPECT_EQ (test::largestDifference (render (extra, 256, programme()), plain), 0.0);
}

TEST_P (KindsTableTest, MonoBlocksProcessTheLeftChannelAlone)
{
    auto kind = GetParam().build();
    kind->prepare (rate, maxBlock);
    auto x = programme();
    test::Signals mono{x[0]};
    test::runInBlocks ([&] (float* const* ch, int n, int f) { kind->process (ch, n, f); }, mono, maxBlock);
    for (float v : mono[0])
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_NE (mono[0], x[0]);
}

INSTANTIATE_TEST_SUITE_P (CircuitKinds, KindsTableTest, ::testing::ValuesIn (test::kindCases()),
                          [] (const auto& info)
                          {
                              std::string name = info.param.name;
                              for (auto& ch : name)
                                  if (!std::isalnum ((unsigned char)ch))
                                      ch = '_';
                              return name;
                          });
INSTANTIATE_TEST_SUITE_P (LinkedKinds, KindsTableTest, ::testing::ValuesIn (test::linkedKindCases()),
                          [] (const auto& info)
                          {
                              std::string name = info.param.name;
                              for (auto& ch : name)
                                  if (!std::isalnum ((unsigned char)ch))
                                      ch = '_';
                              return name;
                          });
} // namespace
} // namespace halvek::fx
