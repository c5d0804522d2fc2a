// Ranges, defaults and flags of every mixer kind, and value <-> normalised round trips.
#include "params/ids/MixerRanges.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace halvek::drums::mixer;

// One expected row for a mixer kind. The numbers are written out by hand, so the tests compare
// parameterSpec with values that don't come from the code under test.
struct SpecRow
{
    What what;
    float start, end, interval, defaultValue;
    bool toggle, perSetup;
};

// The tests look a spec up through row.what, so the order of the rows carries no meaning. It is
// constexpr so that its size can be checked at compile time.
constexpr SpecRow specTable[]{
    {What::volume, -60, 12, 0.1f, 0, false, true},
    {What::pan, -1, 1, 0.01f, 0, false, true},
    {What::width, 0, 1, 0.01f, 1, false, true},
    {What::mute, 0, 1, 1, 0, true, true},
    {What::solo, 0, 1, 1, 0, true, false},
    {What::output, 0, 15, 1, 0, false, false},
    {What::env, 0, 1, 1, 1, true, true},
    {What::attack, 0, 1000, 0.1f, 0, false, true},
    {What::hold, 5, 10000, 1, 10000, false, true},
    {What::decay, 5, 10000, 1, 10000, false, true},
    {What::send, -60, 6, 0.1f, -60, false, true},
    {What::sendPre, 0, 1, 1, 0, true, true},
    {What::pitch, -12, 12, 0.01f, 0, false, false},
    {What::phase, 0, 1, 1, 0, true, false},
    {What::link, 0, 1, 1, 0, true, false},
    {What::pitchMode, 0, 2, 1, 0, false, false},
    {What::pitchSplitHz, 200, 4000, 1, 1000, false, false},
    {What::pitchAttackLow, 0, 1, 0.01f, 0.5f, false, false},
    {What::pitchAttackHigh, 0, 1, 0.01f, 0.5f, false, false},
    {What::pitchTailHigh, 0, 1, 0.01f, 0.5f, false, false},
    {What::pitchLength, 0, 1, 0.01f, 0.5f, false, false},
    {What::pitchHoldMs, 0, 20, 0.1f, 3, false, false},
    {What::pitchRampMs, 1, 50, 0.1f, 6, false, false},
    {What::pitchF0Hz, 0, 500, 0.1f, 0, false, false},
    {What::pitchSplices, 0, 1, 1, 1, true, false},
};

// The kinds whose position on the control isn't proportional to the value. Their range still
// reports a skew of 1, so the skew field can't be used to tell them apart.
bool isTapered (What what)
{
    return what == What::attack || what == What::hold || what == What::decay;
}

TEST (MixerSpecs, EveryKindHasItsRangeDefaultAndFlags)
{
    // A kind added to the enum without a row here stops the build, because the loop below could
    // not notice a missing row.
    static_assert (std::size (specTable) == whatCount);

    for (const auto& row : specTable)
    {
        const auto spec = parameterSpec (row.what);
        SCOPED_TRACE (static_cast<int> (row.what));
        EXPECT_EQ (spec.range.start, row.start);
        EXPECT_EQ (spec.range.end, row.end);
        EXPECT_EQ (spec.range.interval, row.interval);
        // This holds for the tapered times too: their curve comes from the range's conversions,
        // not from the skew factor.
        EXPECT_EQ (spec.range.skew, 1.0f);
        EXPECT_FALSE (spec.range.symmetricSkew);
        EXPECT_EQ (spec.defaultValue, row.defaultValue);
        EXPECT_EQ (spec.toggle, row.toggle);
        EXPECT_EQ (spec.perSetup, row.perSetup);
        // Checks the default against the spec's own limits, so a wrong table row can't hide a
        // default outside the range.
        EXPECT_GE (spec.defaultValue, spec.range.start);
        EXPECT_LE (spec.defaultValue, spec.range.end);
    }
}

// The scope, name and last word given here are arbitrary; the result has to be the same -60 to 6
// range that the plain What::send lookup gives.
TEST (MixerSpecs, OnlyAddressKindIsRead)
{
    const auto spec = parameterSpec (ParameterAddress{scopeReturn, "any", What::send, "x"});
    EXPECT_EQ (spec.range.start, -60.0f);
    EXPECT_EQ (spec.range.end, 6.0f);
    EXPECT_EQ (spec.defaultValue, -60.0f);
}

// The table has 25 kinds, so 25 is the first number past them and -1 the last one before them. The
// fallback has interval 0, which leaves 0.25 unsnapped.
TEST (MixerSpecs, NumbersOutsideTheKindsGetThePlainUnitRange)
{
    for (int n : {-1, 25, 1000})
    {
        const auto spec = parameterSpec (static_cast<What> (n));
        EXPECT_EQ (spec.range.start, 0.0f);
        EXPECT_EQ (spec.range.end, 1.0f);
        EXPECT_EQ (spec.range.interval, 0.0f);
        EXPECT_EQ (spec.defaultValue, 0.0f);
        EXPECT_FALSE (spec.toggle);
        EXPECT_TRUE (spec.perSetup);
        EXPECT_FLOAT_EQ (spec.range.convertFrom0to1 (0.25f), 0.25f);
    }
}

// Volume spans 72 dB from -60, so -24 is 36/72 = 0.5 and 0 dB sits at 60/72. Send spans 66 dB, so
// -27 is 33/66 = 0.5.
TEST (MixerSpecs, LevelsAreLinearInDecibels)
{
    const auto volume = parameterSpec (What::volume).range;
    EXPECT_FLOAT_EQ (volume.convertTo0to1 (-24.0f), 0.5f);
    EXPECT_FLOAT_EQ (volume.convertFrom0to1 (60.0f / 72.0f), 0.0f);

    const auto send = parameterSpec (What::send).range;
    EXPECT_FLOAT_EQ (send.convertTo0to1 (-27.0f), 0.5f);
}

TEST (MixerSpecs, NormalisedValuesRoundTripThroughEveryKind)
{
    for (const auto& row : specTable)
    {
        const auto range = parameterSpec (row.what).range;
        SCOPED_TRACE (static_cast<int> (row.what));

        // The step is 1/16, which a float holds exactly, so the sum reaches 1.0 without drift and
        // the upper end is tested as well.
        for (float p = 0.0f; p <= 1.0f; p += 0.0625f)
        {
            const float plain = range.convertFrom0to1 (p);
            EXPECT_GE (plain, row.start);
            EXPECT_LE (plain, row.end);
            // The conversions don't snap: even an on/off kind maps 0.25 to a plain 0.25 and back.
            // Snapping is a separate call, tested below.
            EXPECT_NEAR (range.convertTo0to1 (plain), p, 1.0e-5f) << p;
        }
    }
}

TEST (MixerSpecs, SnappedValuesRoundTripThroughTheirNormalisedValue)
{
    for (const auto& row : specTable)
    {
        const auto range = parameterSpec (row.what).range;
        SCOPED_TRACE (static_cast<int> (row.what));

        for (int i = 0; i <= 40; ++i)
        {
            // Takes 41 evenly spaced points, both ends included, and moves each to the nearest
            // legal value first, since only legal values are expected to survive the trip.
            const float v = range.snapToLegalValue (row.start + (row.end - row.start) * float (i) / 40.0f);
            // The second snap removes the rounding error of the two conversions. The tolerance is
            // a thousandth of the interval, so landing on a neighbouring step fails.
            const float back = range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (v)));
            EXPECT_NEAR (back, v, row.interval * 1.0e-3f) << v;
        }
    }
}

// Steps are counted from the start of the range: -3.46 dB is 565.4 steps of 0.1 above -60, so it
// goes to step 565, which is -3.5. Input beyond an end, such as 20 dB, takes that end.
TEST (MixerSpecs, SnappingStepsByTheIntervalAndClampsToTheRange)
{
    struct Case
    {
        What what;
        float in, out;
    };
    const Case cases[]{
        {What::volume, -3.46f, -3.5f},     {What::volume, 20.0f, 12.0f},  {What::volume, -80.0f, -60.0f},
        {What::pan, 0.333f, 0.33f},        {What::output, 6.6f, 7.0f},    {What::mute, 0.7f, 1.0f},
        {What::mute, 0.2f, 0.0f},          {What::attack, 12.34f, 12.3f}, {What::hold, 12.34f, 12.0f},
        {What::decay, 20000.0f, 10000.0f}, {What::attack, -4.0f, 0.0f},   {What::pitch, 1.234f, 1.23f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parameterSpec (c.what).range.snapToLegalValue (c.in), c.out, 1.0e-5f)
            << static_cast<int> (c.what) << " " << c.in;
}

TEST (MixerSpecs, EnvelopeTimesCarryTheirTaper)
{
    for (What what : {What::attack, What::hold, What::decay})
    {
        // Keeps the list in this test in agreement with isTapered.
        ASSERT_TRUE (isTapered (what));
        const auto range = parameterSpec (what).range;
        // A linear 0..1000 or 5..10000 range would put the middle far higher.
        EXPECT_LT (range.convertFrom0to1 (0.5f), 250.0f) << static_cast<int> (what);
    }
}

} // namespace
