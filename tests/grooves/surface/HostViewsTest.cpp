// The per-note views of a surface over a kit host whose kits a render thread plays: the rows and
// pieces follow the playing kit, and each stem's bus comes from the playing engine's routing.
#include "grooves/surface/KeyColours.h"
#include "grooves/surface/KitSurface.h"
#include "tests/host/kits/KitHostFixture.h"

namespace halvek::drums::testing
{
namespace
{
constexpr double hostViewsRate = sampler::testing::RenderKit::rate;

class HostViewsTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        surface = std::make_unique<KitSurface> (*host, nullptr, nullptr);
        surface->drumMaps.mapName = [] { return std::string ("default"); };
    }

    void TearDown() override
    {
        surface.reset();
        KitHostTest::TearDown();
    }

    std::unique_ptr<KitSurface> surface;
};

TEST_F (HostViewsTest, RowsAndPiecesFollowThePlayingKit)
{
    EXPECT_TRUE (surface->pieceRows().empty());
    host->load (kitA, hostViewsRate);
    ASSERT_TRUE (settled());

    const auto rows = surface->pieceRows();
    ASSERT_EQ (rows.size(), host->current()->kit.triggers.size());
    const auto kick =
        std::find_if (rows.begin(), rows.end(), [] (const PieceRow& r) { return r.triggerId == "kick"; });
    ASSERT_NE (kick, rows.end());
    EXPECT_EQ (kick->note1, sampler::testing::RenderKit::kickNote) << "the kit's own mapping plays";
    EXPECT_EQ (kick->pieceId, "kick");

    const auto pieces = surface->pieceList();
    ASSERT_EQ (pieces.size(), 3u); // kick, crash, hi-hat
    EXPECT_EQ (pieces[0].id, "kick");
    EXPECT_EQ (pieces[0].stemBuses, (std::vector<std::string>{"close", "oh"}));
    EXPECT_EQ (pieces[1].typeWord, "cymbal");
    EXPECT_EQ (pieces[2].typeWord, "hihat");
    EXPECT_EQ (keyColoursOf (*surface, {})[(std::size_t)sampler::testing::RenderKit::kickNote], 1);

    host->unload();
    EXPECT_TRUE (surface->pieceRows().empty());
    EXPECT_TRUE (surface->pieceList().empty());
    expectRenderClean();
}
} // namespace
} // namespace halvek::drums::testing
