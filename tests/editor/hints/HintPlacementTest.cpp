// Where a hint box goes: the first preferred side that fits, else the first side kept inside.
#include "editor/hints/HintPlacement.h"
#include "editor/hints/ValueHint.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
TEST (HintPlacement, TheFirstSideThatFitsWinsElseTheFirstIsClampedInside)
{
    const juce::Rectangle<float> host (0, 0, 200, 100);
    const juce::Rectangle<float> anchor (80, 70, 40, 20);
    const juce::Point<float> size (30, 12);
    struct Case
    {
        std::vector<int> sides;
        juce::Rectangle<float> box;
        int side;
    };
    const Case cases[] = {
        {{below, above}, {85, 56, 30, 12}, above},       // below sticks out at the bottom
        {{right}, {122, 74, 30, 12}, right},
        {{left, right}, {48, 74, 30, 12}, left},
        {{over}, {85, 74, 30, 12}, over},
        {{at}, {0, 0, 30, 12}, at},
        {{}, {85, 88, 30, 12}, below},                   // none listed: below, clamped up
    };
    for (const auto& c : cases)
    {
        const auto placed = placeHint (anchor, size, 2.0f, host, c.sides);
        EXPECT_EQ (placed.box, c.box) << placed.box.toString();
        EXPECT_EQ (placed.side, c.side);
    }
    // Touching the right and bottom edges still fits.
    EXPECT_EQ (placeHint ({150, 40, 18, 20}, size, 2.0f, host, {right}).box, juce::Rectangle<float> (170, 44, 30, 12));
    // Larger than the host: shrunk to it and kept inside.
    const auto big = placeHint (anchor, {300, 150}, 2.0f, host, {below});
    EXPECT_EQ (big.box, host);
}
} // namespace
} // namespace halvek
