// The attack and envelope time tapers: their points, inverses, snapping and clamping.
#include "params/ids/MixerTapers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace halvek::drums::mixer;

// A position and the time it stands for; the test checks the pair in both directions.
struct Point
{
    float proportion, ms;
};

// The first half of the travel covers only 100 of the 1000 ms, which gives short attacks the finer
// control. Both ends must be hit as well as the points between.
TEST (MixerTapers, AttackTaperPassesThroughItsQuarterPoints)
{
    const auto range = attackTimes();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1000.0f);
    EXPECT_EQ (range.interval, 0.1f);
    EXPECT_EQ (range.skew, 1.0f);

    for (const Point p :
         {Point{0.0f, 0.0f}, {0.25f, 25.0f}, {0.5f, 100.0f}, {0.75f, 325.0f}, {1.0f, 1000.0f}})
    {
        EXPECT_NEAR (range.convertFrom0to1 (p.proportion), p.ms, 1.0e-3f) << p.proportion;
        EXPECT_NEAR (range.convertTo0to1 (p.ms), p.proportion, 1.0e-6f) << p.ms;
    }
}

TEST (MixerTapers, EnvelopeTaperIsExponentialFromFiveMsToTenSeconds)
{
    const auto range = envelopeTimes();
    EXPECT_EQ (range.start, 5.0f);
    EXPECT_EQ (range.end, 10000.0f);
    EXPECT_EQ (range.interval, 1.0f);

    EXPECT_EQ (range.convertFrom0to1 (0.0f), 5.0f);
    EXPECT_EQ (range.convertFrom0to1 (1.0f), 10000.0f);
    // The taper multiplies by equal factors over equal distances: 5 * 2000^p, since 10000 / 5 =
    // 2000. Halfway that is 5 * sqrt(2000), about 223.6 ms, and the next line inverts it.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 5.0f * std::sqrt (2000.0f), 1.0e-2f);
    EXPECT_NEAR (range.convertTo0to1 (223.6068f), 0.5f, 1.0e-6f);
}

// Conversions in both directions and snapping must each clamp by themselves, so a caller may pass
// any finite number. Snapping -20000 gives 0 for the attack and 5 for the envelope.
TEST (MixerTapers, ProportionsAndTimesOutsideTheRangeAreClamped)
{
    for (const auto& range : {attackTimes(), envelopeTimes()})
    {
        EXPECT_EQ (range.convertFrom0to1 (-0.5f), range.start);
        EXPECT_EQ (range.convertFrom0to1 (1.5f), range.end);
        EXPECT_EQ (range.convertTo0to1 (range.start - 1.0f), 0.0f);
        EXPECT_EQ (range.convertTo0to1 (range.end + 1.0f), 1.0f);
        EXPECT_EQ (range.snapToLegalValue (20000.0f), range.end);
        EXPECT_EQ (range.snapToLegalValue (-20000.0f), range.start);
    }
}

// 12.25 and 222.5 are exact in binary and lie halfway between two steps, so they show the rounding
// rule: rounding to even would give 12.2 and 222 instead.
TEST (MixerTapers, SnappingRoundsHalvesAwayFromZero)
{
    EXPECT_NEAR (attackTimes().snapToLegalValue (12.34f), 12.3f, 1.0e-6f);
    EXPECT_NEAR (attackTimes().snapToLegalValue (12.25f), 12.3f, 1.0e-6f);
    EXPECT_EQ (envelopeTimes().snapToLegalValue (12.34f), 12.0f);
    EXPECT_EQ (envelopeTimes().snapToLegalValue (222.5f), 223.0f);
}

TEST (MixerTapers, EveryMillisecondStepRoundTripsThroughItsProportion)
{
    const auto attack = attackTimes();
    // Seven shares no factor with ten, so the stride visits every last digit of the tenths while
    // testing only a seventh of the steps.
    for (int tenths = 0; tenths <= 10000; tenths += 7)
    {
        const float ms = float (tenths) / 10.0f;
        EXPECT_NEAR (attack.snapToLegalValue (attack.convertFrom0to1 (attack.convertTo0to1 (ms))), ms,
                     1.0e-3f)
            << ms;
    }

    const auto envelope = envelopeTimes();
    // Whole milliseconds are exact as floats, so this loop can demand equality where the tenths
    // above need a tolerance.
    for (int ms = 5; ms <= 10000; ms += 13)
        EXPECT_EQ (envelope.snapToLegalValue (envelope.convertFrom0to1 (envelope.convertTo0to1 (float (ms)))),
                   float (ms))
            << ms;
}

TEST (MixerTapers, ProportionGrowsWithTime)
{
    for (const auto& range : {attackTimes(), envelopeTimes()})
    {
        // Starts below any proportion, so the first time, which maps to 0, passes too. Strict
        // growth means no two tested times share a position.
        float previous = -1.0f;
        for (float ms = range.start; ms <= range.end; ms += 37.0f)
        {
            const float p = range.convertTo0to1 (ms);
            EXPECT_GT (p, previous) << ms;
            previous = p;
        }
    }
}

} // namespace
