// The largest magnitude of a run, against the plain loop written here, at every length and
// alignment around the register width, with negative zeros and NaNs among the samples.
#include "sampler/render/PeakMagnitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
TEST (PeakMagnitudeTest, IsThePlainLoopsPeakAtEveryLengthAndAlignment)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<float> value (-2.0f, 2.0f);
    std::vector<float> x (300);
    for (auto& v : x)
        v = value (random);
    x[5] = -0.0f;
    x[40] = std::numeric_limits<float>::quiet_NaN();
    x[133] = -7.5f; // the largest, negative
    x[201] = std::numeric_limits<float>::quiet_NaN();
    for (const int offset : {0, 1, 3, 7})
        for (int n = 0; n + offset <= (int)x.size(); n += n < 40 ? 1 : 29)
        {
            float expected = 0.0f;
            for (int i = 0; i < n; ++i)
                expected = std::max (expected, std::abs (x[(std::size_t) (offset + i)]));
            ASSERT_EQ (peakMagnitude (x.data() + offset, n), expected) << "offset " << offset << " n " << n;
        }
    const std::vector<float> zeros{-0.0f, -0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
    EXPECT_FALSE (std::signbit (peakMagnitude (zeros.data(), (int)zeros.size())));
}
} // namespace
} // namespace halvek::sampler
