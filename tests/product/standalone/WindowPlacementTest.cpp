// The main window after a change of size: left where it is while it fits the user area, moved
// back inside (no further than needed) when it does not, top-left kept in view when too large.
#include "product/standalone/WindowPlacement.h"

#include <gtest/gtest.h>

namespace
{
struct PlacementCase
{
    const char* what;
    juce::Rectangle<int> frame, expected;
};
} // namespace

TEST (WindowPlacementTest, TheWindowEndsInsideTheUserArea)
{
    // A 1366 x 768 screen whose panel takes the bottom 39 pixels.
    const juce::Rectangle<int> area (0, 0, 1366, 729);
    const PlacementCase cases[] = {
        { "inside stays", { 183, 14, 1000, 700 }, { 183, 14, 1000, 700 } },
        { "centred at a taller size, then shrunk", { 133, -21, 1000, 700 }, { 133, 0, 1000, 700 } },
        { "below the bottom", { 100, 60, 1000, 700 }, { 100, 29, 1000, 700 } },
        { "past the right edge", { 500, 10, 1000, 700 }, { 366, 10, 1000, 700 } },
        { "past the left edge", { -40, 10, 1000, 700 }, { 0, 10, 1000, 700 } },
        { "taller than the area keeps its top in view", { 100, 50, 1000, 800 }, { 100, 0, 1000, 800 } },
        { "wider than the area keeps its left in view", { 300, 10, 1500, 700 }, { 0, 10, 1500, 700 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (halvek::placedInUserArea (c.frame, area), c.expected) << c.what;
}

TEST (WindowPlacementTest, AnAreaAwayFromTheOriginAndAnUnknownArea)
{
    // A second screen to the right, with a panel at its top.
    EXPECT_EQ (halvek::placedInUserArea ({ 1300, 0, 800, 600 }, { 1366, 30, 1920, 1050 }), juce::Rectangle<int> (1366, 30, 800, 600));
    // No display known: nothing to keep the window inside.
    EXPECT_EQ (halvek::placedInUserArea ({ 10, -20, 800, 600 }, {}), juce::Rectangle<int> (10, -20, 800, 600));
}
