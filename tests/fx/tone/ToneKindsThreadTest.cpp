// Parameters set and latency and meters read from a second thread while the audio thread processes: no data
// race (run under ThreadSanitizer), no allocation on the audio thread, finite output throughout.
#include "fx/kinds/InsertKindTable.h"
#include "tests/fx/tone/ToneFixture.h"
#include "tests/fx/tone/ToneKinds.h"
#include "tests/fx/support/KindChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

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
    auto module = test::createKind (c.key, c.settings, 48000.0, 256);
    std::atomic<int> reported{0}; // the second thread's readings, kept so they happen
    std::atomic<float> meter{0.0f};
    const auto run = test::runBesideEdits (
        parameterDefaults (c.key), 6.0f,
        [&] (int index, float value)
        {
            module->setParam (index, value);
            reported.store (module->latencySamples());
            meter.store (module->meterValue (0));
        },
        [&] (float* left, float* right, int frames) { runModule (*module, {}, left, right, frames); });
    EXPECT_TRUE (run.finite);
    EXPECT_GE (reported.load(), 0);
    EXPECT_LE (reported.load(), module->maxLatencySamples());
    EXPECT_TRUE (std::isfinite (meter.load()));
    EXPECT_EQ (run.allocations, 0);
    EXPECT_EQ (reported.load(), module->latencySamples());
}

INSTANTIATE_TEST_SUITE_P (ToneKinds, ToneKindsThreadTest, ::testing::ValuesIn (test::toneCases()),
                          [] (const auto& info) { return test::caseName (info.param, info.index); });
} // namespace
} // namespace halvek::fx
