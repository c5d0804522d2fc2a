// Parameters, meters and the gain-reduction curve used from a second thread while the audio thread
// processes: no data race (run under ThreadSanitizer), no allocation on the audio thread, and
// finite output throughout.
#include "tests/fx/dynamics/KindAdapter.h"
#include "tests/fx/dynamics/LinkedKindCases.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace halvek::fx
{
namespace
{
class KindsThreadTest : public ::testing::TestWithParam<test::KindCase>
{
};

TEST_P (KindsThreadTest, ParametersAndMetersFromAnotherThreadWhileAudioRuns)
{
    const auto& c = GetParam();
    auto kind = c.build();
    kind->prepare (48000.0, 256);

    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread message (
        [&]
        {
            std::mt19937 random (17);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            while (!done.load())
            {
                const int index = (int)(unit (random) * (float)c.defaults.size()) % (int)c.defaults.size();
                const float base = c.defaults[(std::size_t)index];
                kind->setParam (index, base == 0.0f ? unit (random) : base * 2.0f * unit (random));
                const float meter = kind->meterValue (0);
                const float curve = kind->gainReductionDb (-60.0f + 60.0f * unit (random));
                EXPECT_TRUE (std::isfinite (meter));
                EXPECT_TRUE (std::isfinite (curve));
                edits.fetch_add (1);
            }
        });

    std::vector<float> left (256), right (256);
    float* channels[] = {left.data(), right.data()};
    bool finite = true;
    halvek::test::AllocationCount count;
    {
        halvek::test::AllocationCounter counter;
        counter.arm();
        for (int block = 0; block < 1500 || edits.load() < 50; ++block)
        {
            for (int i = 0; i < 256; ++i)
                left[(std::size_t)i] = right[(std::size_t)i] =
                    0.8f * std::sin (0.03f * (float)(block * 256 + i));
            kind->process (channels, 2, 256);
            for (float v : left)
                finite = finite && std::isfinite (v);
        }
        counter.disarm();
        count = counter.counted();
    }
    done.store (true);
    message.join();
    EXPECT_TRUE (finite);
    EXPECT_EQ (count.total(), 0);
}

INSTANTIATE_TEST_SUITE_P (CircuitKinds, KindsThreadTest, ::testing::ValuesIn (test::kindCases()),
                          [] (const auto& info)
                          {
                              std::string name = info.param.name;
                              for (auto& ch : name)
                                  if (!std::isalnum ((unsigned char)ch))
                                      ch = '_';
                              return name;
                          });
INSTANTIATE_TEST_SUITE_P (LinkedKinds, KindsThreadTest, ::testing::ValuesIn (test::linkedKindCases()),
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
