// The groove tag filter's click rule and chip layout: a plain click picks one chip alone or clears
// the only chip that is on, a modifier click toggles, an unchanged selection tells no one, and the
// compact layout ends its chips six pixels before the right edge.
#include "skin/widgets/GrooveFilter.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
using Tags = std::set<std::string>;

TEST (GrooveFilter, PicksFollowTheClickRuleAndOnlyChangesAreReported)
{
    struct Case
    {
        Tags before;
        std::string tag;
        bool add;
        Tags after;
    };
    const Case cases[] = {
        {{}, "Ride", false, {"Ride"}},
        {{"Ride"}, "Ride", false, {}},
        {{"Ride"}, "Toms", false, {"Toms"}},
        {{"Ride"}, "Toms", true, {"Ride", "Toms"}},
        {{"Ride", "Toms"}, "Ride", true, {"Toms"}},
        {{"Ride", "Toms"}, "Ride", false, {"Ride"}},
        {{"Hat"}, "", false, {}},
        {{}, "", false, {}},
    };
    for (const auto& c : cases)
    {
        GrooveFilter filter (juce::Font (14.0f), juce::Colours::white, juce::Colours::orange);
        filter.setTags (c.before);
        std::vector<Tags> told;
        filter.onChange = [&] (const Tags& tags) { told.push_back (tags); };
        filter.pick (c.tag, c.add);
        EXPECT_EQ (filter.selected, c.after) << c.tag << (c.add ? " added" : "");
        EXPECT_EQ (told, c.after == c.before ? std::vector<Tags>{} : std::vector<Tags>{c.after}) << c.tag;
    }
}

TEST (GrooveFilter, ChipsRunFromTheLeftOrEndBeforeTheRightEdgeWhenCompact)
{
    GrooveFilter filter (juce::Font (14.0f), juce::Colours::white, juce::Colours::orange);
    filter.setSize (400, 36);
    auto chips = filter.chipRects();
    ASSERT_EQ (chips.size(), 5u);
    EXPECT_EQ (chips[0].getPosition(), juce::Point<int> (6, 6));
    EXPECT_EQ (chips[0].getHeight(), 24);
    for (std::size_t i = 1; i < chips.size(); ++i)
        EXPECT_EQ (chips[i].getX(), chips[i - 1].getRight() + 4);

    filter.compact = true;
    filter.setSize (60, 36);
    chips = filter.chipRects();
    EXPECT_EQ (chips.back().getRight(), 60 - 6);
    EXPECT_LT (chips.front().getX(), 0) << "a narrow filter starts its chips outside its left edge";
    for (std::size_t i = 1; i < chips.size(); ++i)
        EXPECT_EQ (chips[i].getX(), chips[i - 1].getRight() + 2);
}
} // namespace
} // namespace halvek::drums::skin
