// Smoothed values under every smoothing request: jumps, ramps, automatic ramps with their
// closeness rule, changes in the middle of a ramp and unknown modes.
#include "fx/dsp/Smoothed.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace halvek::fx
{
namespace
{
// One step of a scenario: a request (mode, count, value) or an advance by `count` samples.
struct Step
{
    enum Kind
    {
        request,
        advance
    } kind;
    // For a request, count is the ramp length handed to setTarget; for an advance it is the number
    // of samples to move, and mode and value are unused.
    std::int32_t mode = 0, count = 0;
    float value = 0.0f;
};

Step req (std::int32_t mode, std::int32_t count, float value)
{
    return {Step::request, mode, count, value};
}
Step adv (std::int32_t n)
{
    return {Step::advance, 0, n, 0.0f};
}

struct Case
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char* name;
    // The length given to prepare, which mode 0 uses in place of the count in the request; mode 2
    // uses the request's own count.
    std::int32_t rampLength;
    std::vector<Step> steps; // applied to a value settled at 1.0
    float target, current;
    std::int32_t remaining;
    float step; // checked only while remaining > 0
};

constexpr float inf = std::numeric_limits<float>::infinity();

// Each expected step is the distance left divided by the ramp length. From 1 to 5 over 8 samples
// it is 0.5, so 4 samples reach 3.0, and a new target of -1 then gives (-1 - 3) / 8 = -0.5. The
// closeness rows sit on either side of the float epsilon 1.1920929e-7: a change of about 1e-7
// relative is ignored, while four epsilons start a ramp.
const Case cases[] = {
    {"JumpSettlesAtOnce", 8, {req (1, 0, 3.0f)}, 3.0f, 3.0f, 0, 0.0f},
    {"RampOverItsCount", 8, {req (2, 4, 3.0f), adv (1)}, 3.0f, 1.5f, 3, 0.5f},
    {"RampWithCountZeroJumps", 8, {req (2, 0, 3.0f)}, 3.0f, 3.0f, 0, 0.0f},
    {"RampWithNegativeCountJumps", 8, {req (2, -5, 3.0f)}, 3.0f, 3.0f, 0, 0.0f},
    {"RampToTheCurrentTargetIsIgnoredEvenWithANewCount",
     8,
     {req (2, 4, 3.0f), adv (2), req (2, 100, 3.0f)},
     3.0f,
     2.0f,
     2,
     0.5f},
    {"AutomaticRampsOverItsOwnLength", 8, {req (0, 99, 5.0f)}, 5.0f, 1.0f, 8, 0.5f},
    {"AutomaticWithZeroLengthJumps", 0, {req (0, 0, 5.0f)}, 5.0f, 5.0f, 0, 0.0f},
    {"AutomaticWithinTheRelativeStepLeavesARunningRampAlone",
     8,
     {req (0, 0, 5.0f), adv (2), req (0, 0, 5.0f * (1.0f + 1.0e-7f))},
     5.0f,
     2.0f,
     6,
     0.5f},
    {"AutomaticJustBeyondTheRelativeStepRamps",
     8,
     {req (0, 0, 1.0f + 4.0f * 1.1920929e-7f)},
     1.0f + 4.0f * 1.1920929e-7f,
     1.0f,
     8,
     0.5f * 1.1920929e-7f},
    {"AChangeWhileRampingStartsFromTheCurrentValueWithAFullLength",
     8,
     {req (0, 0, 5.0f), adv (4), req (0, 0, -1.0f)},
     -1.0f,
     3.0f,
     8,
     -0.5f},
    {"AdvancePastTheEndSettles", 8, {req (0, 0, 5.0f), adv (100)}, 5.0f, 5.0f, 0, 0.0f},
    {"AdvanceToExactlyTheEndSettles", 8, {req (0, 0, 5.0f), adv (8)}, 5.0f, 5.0f, 0, 0.0f},
    {"UnknownModesChangeNothing",
     8,
     {req (3, 4, 5.0f), req (-1, 4, 5.0f), req (255, 4, 5.0f)},
     1.0f,
     1.0f,
     0,
     0.0f},
    {"UnknownModeLeavesARunningRamp", 8, {req (2, 4, 3.0f), req (7, 2, -9.0f)}, 3.0f, 1.0f, 4, 0.5f},
    {"InfiniteTargetsCountOnlyWhenEqual", 0, {req (1, 0, inf), req (0, 0, inf)}, inf, inf, 0, 0.0f},
    {"FromInfinityAnyFiniteValueMoves", 0, {req (1, 0, inf), req (0, 0, 2.0f)}, 2.0f, 2.0f, 0, 0.0f},
};

class SmoothedCases : public ::testing::TestWithParam<Case>
{
};

TEST_P (SmoothedCases, EndsWhereTheRequestsSay)
{
    const auto& c = GetParam();
    Smoothed value;
    // The target has to be set before prepare, which settles current onto it; every case then
    // starts from 1.0 with no ramp running.
    value.target = 1.0f;
    value.prepare (48000.0, c.rampLength);
    ASSERT_EQ (value.current, 1.0f);
    for (const auto& s : c.steps)
    {
        if (s.kind == Step::request)
            value.setTarget (s.mode, s.count, s.value);
        else
            value.advance (s.count);
    }
    // Targets are stored, not accumulated, so they must match exactly. The current value may have
    // been built from repeated steps and gets the float tolerance instead.
    EXPECT_EQ (value.target, c.target);
    EXPECT_FLOAT_EQ (value.current, c.current);
    EXPECT_EQ (value.remaining, c.remaining);
    if (c.remaining > 0)
        EXPECT_FLOAT_EQ (value.step, c.step);
    else
        EXPECT_EQ (value.current, value.target); // settled means exactly at the target
}

INSTANTIATE_TEST_SUITE_P (Requests, SmoothedCases, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SmoothedTest, PrepareSettlesARunningRampAndTakesTheRate)
{
    Smoothed value;
    value.rampLength = 10;
    // Starts an automatic ramp over 10 samples and never advances it, so prepare meets it with the
    // full distance still to go.
    value.setTarget (Smoothed::automatic, 0, 4.0f);
    ASSERT_TRUE (value.ramping());
    // The running ramp is ended at its target instead of being stretched to the new length, so
    // current reads 4.0 straight away.
    value.prepare (96000.0, 1920);
    EXPECT_EQ (value.sampleRate, 96000.0);
    EXPECT_EQ (value.rampLength, 1920);
    EXPECT_EQ (value.current, 4.0f);
    EXPECT_FALSE (value.ramping());
}
} // namespace
} // namespace halvek::fx
