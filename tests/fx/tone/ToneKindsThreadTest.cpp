// Parameters set and latency and meters read from a second thread while the audio thread processes: no data
// race (run under ThreadSanitizer), no allocation on the audio thread, finite output throughout.
#include "fx/kinds/InsertKindTable.h"
#include "tests/fx/tone/ToneFixture.h"
#include "tests/fx/tone/ToneKinds.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace halvek::fx
{
namespace
{
class ToneKindsThreadTest : public ::testing::TestWithParam<test::ToneCase>
{
};

TEST_P (ToneKindsThreadTest, SetParamFromAnotherThreadWhileAudioRuns)
{
    const auto& c = GetParam();
    const auto defaults = parameterDefaults (c.key);
    auto module = test::createKind (c.key, c.settings, 48000.0, 256);

    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::atomic<int> reported{0}; // the second thread's readings, kept so they happen
    std::atomic<float> meter{0.0f};
    std::thread message (
        [&]
        {
            std::mt19937 random (17);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            while (!done.load())
            {
                const int index = (int)(unit (random) * (float)defaults.size()) % (int)defaults.size();
                const float base = defaults[(std::size_t)index];
                module->setParam (index, base == 0.0f ? 6.0f * unit (random) : base * 2.0f * unit (random));
                reported.store (module->latencySamples());
                meter.store (module->meterValue (0));
                edits.fetch_add (1);
            }
        });

    std::vector<float> left (256), right (256);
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
            runModule (*module, {}, left.data(), right.data(), 256);
            for (float v : left)
                finite = finite && std::isfinite (v);
        }
        counter.disarm();
        count = counter.counted();
    }
    done.store (true);
    message.join();
    EXPECT_TRUE (finite);
    EXPECT_GE (reported.load(), 0);
    EXPECT_LE (reported.load(), module->maxLatencySamples());
    EXPECT_TRUE (std::isfinite (meter.load()));
    EXPECT_EQ (count.total(), 0);
    EXPECT_EQ (reported.load(), module->latencySamples());
}

INSTANTIATE_TEST_SUITE_P (ToneKinds, ToneKindsThreadTest, ::testing::ValuesIn (test::toneCases()),
                          [] (const auto& info) { return test::caseName (info.param, info.index); });
} // namespace
} // namespace halvek::fx
