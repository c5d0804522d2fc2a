// The input guard zeroes exactly the samples no state may hold and leaves every other one alone.
#include "fx/dsp/SampleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halvek::fx
{
namespace
{
TEST (SampleGuardTest, NanInfinityAndSubnormalsBecomeZeroOthersStay)
{
    // About 1.4e-42, well below the smallest normal float of about 1.2e-38, so the value is
    // subnormal.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    // The last three entries must survive: -1e-30 is tiny but normal, and min() is the smallest
    // normal value, right at the boundary.
    float left[] = {0.5f,
                    std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::infinity(),
                    denormal,
                    -1e-30f,
                    std::numeric_limits<float>::min(),
                    -3.0f};
    float right[] = {std::numeric_limits<float>::infinity(), 1.0f, -0.0f, 2.0f, 0.0f, 1e30f, -denormal};
    // The null entry is included in the channel count of 3, so the guard has to skip it.
    float* channels[] = {left, right, nullptr};
    zeroUnsafeSamples (channels, 3, 7);
    const float expectedLeft[] = {0.5f, 0.0f, 0.0f, 0.0f, -1e-30f, std::numeric_limits<float>::min(), -3.0f};
    const float expectedRight[] = {0.0f, 1.0f, -0.0f, 2.0f, 0.0f, 1e30f, 0.0f};
    for (int i = 0; i < 7; ++i)
    {
        // A NaN left in place fails here because it equals nothing, while the two signed zeros
        // compare equal.
        EXPECT_EQ (left[i], expectedLeft[i]) << i;
        EXPECT_EQ (right[i], expectedRight[i]) << i;
    }
}
} // namespace
} // namespace halvek::fx
