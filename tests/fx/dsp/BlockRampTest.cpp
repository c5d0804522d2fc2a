// The block ramp against its rule written out here: own smoothing spans exactly the next block,
// a ramp request spans its count across blocks, a jump takes the value at once, and a change in
// the middle of a ramp starts from the value reached; it reports moving only while it changes.
#include "fx/dsp/BlockRamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvek::fx
{
namespace
{
std::vector<double> runBlock (BlockRamp& ramp, int n)
{
    std::vector<double> values;
    ramp.beginBlock (n);
    for (int t = 1; t <= n; ++t)
        values.push_back (ramp.valueAfter (t));
    ramp.endBlock (n);
    return values;
}

TEST (BlockRampTest, OwnSmoothingReachesTheTargetExactlyAtTheEndOfTheNextBlock)
{
    for (const int n : {1, 7, 64, 333})
    {
        BlockRamp ramp;
        ramp.setTarget (0, 0, 0.3);
        const auto values = runBlock (ramp, n);
        for (int t = 1; t < n; ++t)
            EXPECT_NEAR (values[(std::size_t)t - 1], 1.0 + (0.3 - 1.0) * t / n, 1e-12) << n << " " << t;
        EXPECT_EQ (values.back(), 0.3);
        for (double v : runBlock (ramp, 10))
            EXPECT_EQ (v, 0.3);
    }
}

TEST (BlockRampTest, MovingOnlyInBlocksWhereTheValueChanges)
{
    BlockRamp ramp;
    const auto movingIn = [&ramp] (int n)
    {
        ramp.beginBlock (n);
        const bool moving = ramp.moving();
        ramp.endBlock (n);
        return moving;
    };
    EXPECT_FALSE (movingIn (16));
    ramp.setTarget (2, 20, 3.0); // over 20 samples: two blocks of 16
    EXPECT_TRUE (movingIn (16));
    EXPECT_TRUE (movingIn (16));
    EXPECT_FALSE (movingIn (16));
    ramp.setTarget (1, 0, 5.0); // a jump never moves within a block
    EXPECT_FALSE (movingIn (16));
    ramp.setTarget (0, 0, 5.0); // the same target: nothing to do
    EXPECT_FALSE (movingIn (16));
    ramp.setTarget (0, 0, 4.0); // own smoothing: exactly the next block
    EXPECT_TRUE (movingIn (16));
    EXPECT_FALSE (movingIn (16));
}

TEST (BlockRampTest, RampRequestsSpanTheirCountAndJumpsTakeTheValueAtOnce)
{
    const struct
    {
        int mode, count;
        double afterBlocks[3]; // value at the end of three blocks of 10 samples, from 1 to 2
    } cases[] = {
        {2, 25, {1.4, 1.8, 2.0}}, {2, 0, {2.0, 2.0, 2.0}},  {2, -5, {2.0, 2.0, 2.0}},
        {1, 25, {2.0, 2.0, 2.0}}, {0, 25, {2.0, 2.0, 2.0}}, {7, 25, {1.0, 1.0, 1.0}},
    };
    for (const auto& c : cases)
    {
        BlockRamp ramp;
        ramp.setTarget (c.mode, c.count, 2.0);
        for (const double expected : c.afterBlocks)
            EXPECT_NEAR (runBlock (ramp, 10).back(), expected, 1e-12) << c.mode << " " << c.count;
    }
}

TEST (BlockRampTest, ANewTargetMidRampStartsFromTheValueReached)
{
    BlockRamp ramp;
    ramp.setTarget (2, 40, 3.0);
    runBlock (ramp, 10); // reached 1.5
    ramp.setTarget (2, 10, 0.5);
    const auto values = runBlock (ramp, 10);
    EXPECT_NEAR (values[0], 1.5 - 0.1, 1e-12);
    EXPECT_EQ (values.back(), 0.5);
    // The same target again changes nothing, a jump settles even on an equal value.
    ramp.setTarget (0, 0, 0.5);
    EXPECT_EQ (runBlock (ramp, 4), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
}
} // namespace
} // namespace halvek::fx
