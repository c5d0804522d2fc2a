// The drawn meter: peak hold and fall worked out by hand, one- and two-bar layouts, the ladder,
// horizontal bars from either side and the peak mark only above the lit part.
#include "skin/widgets/BarMeter.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

const juce::Colour fill (0xff30c050), ladder (0xff202020);

// Which rows of column x are lit in the fill colour, bottom row last, as a string of '#' and '.'.
std::string rowsAt (const juce::Image& image, int x, juce::Colour colour)
{
    std::string rows;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y) == colour ? '#' : '.';
    return rows;
}

TEST (BarMeter, PeaksHoldThenFallAtSixtyPixelsASecondNeverBelowTheBar)
{
    BarMeter meter (fill, {}, 100.0, false, false);
    struct Step
    {
        int level;
        double now;
        float peak;
    };
    const Step steps[] = {
        { 50, 0, 50 },     // a new high is taken at once
        { 10, 50, 50 },    // held
        { 10, 100, 50 },   // not more than the hold time yet
        { 10, 600, 20 },   // 500 ms after the hold ended: 30 pixels
        { 10, 700, 14 },   // 100 ms after the last step: 6 more
        { 12, 1000, 12 },  // would fall to -4: stays at the bar
        { 30, 1010, 30 },
    };
    for (const auto& s : steps)
    {
        meter.setLevels (s.level, -1, s.now);
        EXPECT_NEAR (meter.peak[0], s.peak, 1e-4) << s.now;
    }
}

TEST (BarMeter, OneBarFillsTheWidthAndTwoBarsLeaveAGap)
{
    BarMeter one (fill, {}, 0.0, false, false);
    one.setBounds (0, 0, 10, 8);
    one.setLevels (3, -1, 0.0);
    auto image = drawn (one);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ (rowsAt (image, x, fill), ".....###") << x;

    BarMeter two (fill, {}, 0.0, false, false);
    two.setBounds (0, 0, 10, 8);
    two.setLevels (2, 5, 0.0);
    image = drawn (two);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ (rowsAt (image, x, fill), x < 4 ? "......##" : x >= 6 ? "...#####" : "........") << x;
}

TEST (BarMeter, LadderLinesShowOnlyAboveTheLitPart)
{
    BarMeter meter (fill, ladder, 0.0, false, false);
    meter.setBounds (0, 0, 4, 9);
    meter.setLevels (4, -1, 0.0);
    const auto image = drawn (meter);
    // Rungs at y = 7, 5, 3, 1 where y < 9 - 4 = 5: rows 3 and 1.
    EXPECT_EQ (rowsAt (image, 0, ladder), ".#.#.....");
    EXPECT_EQ (rowsAt (image, 0, fill), ".....####");
}

TEST (BarMeter, APeakMarkShowsAboveTheBarOnlyWithAHoldTime)
{
    for (const double hold : { 0.0, 500.0 })
    {
        BarMeter meter (fill, {}, hold, false, false);
        meter.setBounds (0, 0, 3, 10);
        meter.setLevels (7, -1, 0.0);
        meter.setLevels (2, -1, 10.0);
        EXPECT_EQ (rowsAt (drawn (meter), 1, fill), hold > 0 ? "...#....##" : "........##") << hold;
    }
}

TEST (BarMeter, HorizontalBarsGrowFromTheLeftOrTheRight)
{
    for (const bool fromRight : { false, true })
    {
        BarMeter meter (fill, ladder, 500.0, true, fromRight);
        meter.setBounds (0, 0, 10, 3);
        meter.setLevels (4, -1, 0.0);
        const auto image = drawn (meter);
        std::string columns;
        for (int x = 0; x < 10; ++x)
            columns += image.getPixelAt (x, 1) == fill ? '#' : '.';
        EXPECT_EQ (columns, fromRight ? "......####" : "####......");
    }
}
} // namespace
} // namespace halvek::drums::skin
