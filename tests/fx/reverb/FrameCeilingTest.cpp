// The reverbs' frame ceiling against the standard library's over the counts a tail can take: whole
// counts, fractions just above and below them, and counts past the range of a float's integers.
#include "fx/reverb/FrameCeiling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::fx
{
namespace
{
TEST (FrameCeiling, EqualsTheStandardCeilingForEveryTailLength)
{
    const double counts[] = {0.0,
                             0.25,
                             1.0,
                             1.0000000001,
                             23999.999999,
                             24000.0,
                             2.5 * 7.3 * 48000.0,
                             std::nextafter (96000.0, 0.0),
                             std::nextafter (96000.0, 1e9),
                             16777217.5,
                             4503599627370495.5,
                             9007199254740993.0};
    for (const double frames : counts)
        EXPECT_EQ (frameCeiling (frames), (std::int64_t)std::ceil (frames)) << frames;
}
} // namespace
} // namespace halvek::fx
