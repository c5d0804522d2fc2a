// The lookups the refresh feeds widgets with: the user piece a drop zone shows.
#include "skin/view/WidgetRefresh.h"
#include "tests/skin/view/SkinViewFixture.h"

namespace halvek::drums::testing
{
namespace
{
TEST_F (SkinViewTest, OnlyUserPiecesOfTheLoadedKitHaveAUserPieceIndex)
{
    auto& surface = processor->surface;
    // The render kit: kick, crash, hi-hat..., none a user piece.
    struct Case
    {
        std::string id;
        int index;
    };
    for (const auto& c : { Case { "kick", -1 }, Case { "crash", -1 }, Case { "nothing", -1 }, Case { "", -1 } })
        EXPECT_EQ (skin::userPieceIndex (surface, c.id), c.index) << c.id;

    // The same kit with the crash (the second piece) made a user piece.
    auto json = RenderKit::document();
    for (auto& piece : json.at ("pieces"))
        if (piece.at ("id") == "crash")
            piece["type"] = "user";
    const auto path = env.root().getChildFile ("userkit.json").getFullPathName().toStdString();
    sampler::testing::writeTextFile (path, json.dump (2));
    processor->loadKit (juce::String (path));
    ASSERT_TRUE (processor->waitForKit (60.0));
    for (const auto& c : { Case { "crash", 1 }, Case { "kick", -1 }, Case { "nothing", -1 } })
        EXPECT_EQ (skin::userPieceIndex (surface, c.id), c.index) << c.id;
}
} // namespace
} // namespace halvek::drums::testing
