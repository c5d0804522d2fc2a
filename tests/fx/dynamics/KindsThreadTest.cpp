// Parameters, meters and the gain-reduction curve used from a second thread while the audio thread
// processes: no data race (run under ThreadSanitizer), no allocation on the audio thread, and
// finite output throughout.
#include "tests/fx/dynamics/KindAdapter.h"
#include "tests/fx/dynamics/LinkedKindCases.h"
#include "tests/fx/support/KindChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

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
    std::atomic<bool> readingsFinite{true};
    const auto run = test::runBesideEdits (
        c.defaults, 1.0f,
        [&] (int index, float value)
        {
            kind->setParam (index, value);
            const float meter = kind->meterValue (0);
            const float curve = kind->gainReductionDb (-60.0f + 0.06f * (float)(index * 97 % 1000));
            if (!std::isfinite (meter) || !std::isfinite (curve))
                readingsFinite.store (false);
        },
        [&] (float* left, float* right, int frames)
        {
            float* channels[] = {left, right};
            kind->process (channels, 2, frames);
        });
    EXPECT_TRUE (readingsFinite.load());
    EXPECT_TRUE (run.finite);
    EXPECT_EQ (run.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (CircuitKinds, KindsThreadTest, ::testing::ValuesIn (test::kindCases()),
                          [] (const auto& info) { return test::testNameOf (info.param.name); });
INSTANTIATE_TEST_SUITE_P (LinkedKinds, KindsThreadTest, ::testing::ValuesIn (test::linkedKindCases()),
                          [] (const auto& info) { return test::testNameOf (info.param.name); });
} // namespace
} // namespace halvek::fx
