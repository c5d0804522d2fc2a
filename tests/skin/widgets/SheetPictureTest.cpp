// The filmstrip picture: its frame, and a light frame drawn over the base frame at the light's
// level, compared with the blend worked out from the strip's colours.
#include "skin/widgets/SheetPicture.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

TEST (SheetPicture, ShowsItsFrameAndAFullLightAlone)
{
    SheetPicture picture (solidSheet (4, 12, 8));
    picture.setBounds (0, 0, 12, 8);
    for (const int f : { 0, 2, 3, 9 })
    {
        picture.showFrame (f);
        EXPECT_EQ (shownFrame (drawn (picture, 2.0f), 4), std::min (f, 3));
    }
    picture.showLit (0, 2, 1.0f);
    EXPECT_EQ (shownFrame (drawn (picture), 4), 2);
    bool self = true, children = true;
    picture.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST (SheetPicture, APartialLightBlendsOverTheBaseFrame)
{
    SheetPicture picture (solidSheet (3, 12, 8));
    picture.setBounds (0, 0, 12, 8);
    for (const float amount : { 0.25f, 0.6f })
    {
        picture.showLit (1, 2, amount);
        const auto base = frameColour (1), light = frameColour (2);
        const auto mix = [&] (int b, int l) { return (juce::uint8) juce::roundToInt (b + (l - b) * amount); };
        const juce::Colour expected (mix (base.getRed(), light.getRed()), mix (base.getGreen(), light.getGreen()),
                                     mix (base.getBlue(), light.getBlue()), (juce::uint8) 255);
        EXPECT_LE (strayFrom (drawn (picture), expected), 2) << amount;
    }
    picture.showFrame (0);
    EXPECT_EQ (picture.overlayFrame, -1);
    EXPECT_EQ (shownFrame (drawn (picture), 3), 0);
}
} // namespace
} // namespace halvek::drums::skin
