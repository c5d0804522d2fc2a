// Meter taps on a kit host whose kits a render thread plays: they follow kit changes, hold exactly
// one count per live tap on the playing kit's meter (none left on a parked kit), and show levels.
#include "grooves/surface/KitSurface.h"
#include "tests/host/kits/KitHostFixture.h"

#include <cmath>

namespace halvek::drums::testing
{
namespace
{
constexpr double meterTapRate = sampler::testing::RenderKit::rate;

int tapsOn (const LoadedKit* kit, const std::string& name)
{
    if (kit == nullptr || kit->engine == nullptr)
        return -1;
    const auto& meters = kit->engine->meters;
    const int index = meters.find (name);
    return index < 0 ? -1 : meters.levels[(std::size_t)index].taps.load();
}

class MeterTapTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        host->parking.store (true);
        surface = std::make_unique<KitSurface> (*host, nullptr, nullptr);
    }

    void TearDown() override
    {
        surface.reset();
        KitHostTest::TearDown();
    }

    void play (const std::string& path)
    {
        host->load (path, meterTapRate);
        ASSERT_TRUE (settled());
        ASSERT_EQ (host->current()->path, path);
    }

    std::unique_ptr<KitSurface> surface;
};

TEST_F (MeterTapTest, CountsFollowTheLiveTapsAcrossKitsAndParking)
{
    play (kitA);
    LoadedKit* a = host->current();
    auto first = surface->meter ("piece:kick");
    auto second = surface->meter ("piece:kick");
    auto master = surface->meter ("master");
    EXPECT_EQ (surface->meterTapCount.load(), 3);
    EXPECT_EQ (tapsOn (a, "piece:kick"), 2);
    EXPECT_EQ (tapsOn (a, "master"), 1);

    play (kitB);
    LoadedKit* b = host->current();
    ASSERT_TRUE (pollUntil ([&] { return host->parkedKit() == a; }));
    EXPECT_EQ (tapsOn (b, "piece:kick"), 2);
    EXPECT_EQ (tapsOn (a, "piece:kick"), 0) << "the parked kit no longer measures for the taps";
    EXPECT_EQ (tapsOn (a, "master"), 0);

    second.reset();
    EXPECT_EQ (surface->meterTapCount.load(), 2);
    EXPECT_EQ (tapsOn (b, "piece:kick"), 1);

    play (kitA); // taken back from parking
    ASSERT_EQ (host->current(), a);
    ASSERT_TRUE (pollUntil ([&] { return host->parkedKit() == b; }));
    EXPECT_EQ (tapsOn (a, "piece:kick"), 1);
    EXPECT_EQ (tapsOn (a, "master"), 1);
    EXPECT_EQ (tapsOn (b, "piece:kick"), 0);

    first.reset();
    master.reset();
    EXPECT_EQ (surface->meterTapCount.load(), 0);
    EXPECT_TRUE (surface->liveMeterTaps().empty());
    EXPECT_EQ (tapsOn (a, "piece:kick"), 0);
    EXPECT_EQ (tapsOn (a, "master"), 0);
    expectRenderClean();
}

TEST_F (MeterTapTest, ATapWithoutItsMeterIsSilentUntilAKitHasIt)
{
    auto early = surface->meter ("piece:kick"); // no kit yet
    auto unknown = surface->meter ("piece:gong");
    for (auto* tap : {early.get(), unknown.get()})
    {
        EXPECT_EQ (tap->index, -1);
        EXPECT_EQ (tap->left.channels(), 0);
        EXPECT_EQ (tap->right.channels(), 0);
    }

    play (kitA);
    EXPECT_GE (early->index, 0) << "a tap binds by itself once a kit with its meter plays";
    EXPECT_EQ (early->left.channels(), 2);
    EXPECT_EQ (early->right.channels(), 2);
    EXPECT_EQ (unknown->index, -1);
    EXPECT_EQ (unknown->left.channels(), 0);

    host->unload();
    EXPECT_EQ (early->index, -1);
    EXPECT_EQ (early->left.channels(), 0);
    play (kitA);
    EXPECT_GE (early->index, 0);
    EXPECT_EQ (tapsOn (host->current(), "piece:kick"), 1);
}

TEST_F (MeterTapTest, ATapThatMissedAChangeLeavesAFreedKitAlone)
{
    host->parking.store (false);
    play (kitA);
    auto tap = surface->meter ("piece:kick");
    host->onChange = nullptr; // the change below passes without the surface's hook
    play (kitB);
    ASSERT_TRUE (pollUntil ([] { return LoadedKit::liveCount() == 1; })) << "kit A is freed";
    tap->rebind(); // the skin's tick: must not reach into the freed kit
    EXPECT_EQ (tapsOn (host->current(), "piece:kick"), 1);
    tap.reset();
    EXPECT_EQ (tapsOn (host->current(), "piece:kick"), 0);
}

// A tap nothing shows gives its count back and follows no kit change; shown again it binds the
// playing kit's meter at once, and its meters start from silence, not from a peak left pending.
TEST_F (MeterTapTest, AHiddenTapLetsItsMeterGoAndShowsAgainFromSilence)
{
    play (kitA);
    auto kick = surface->meter ("piece:kick");
    auto master = surface->meter ("master");
    surface->showMeter (*kick, false);
    EXPECT_FALSE (kick->shows());
    EXPECT_EQ (surface->meterTapCount.load(), 1) << "only the shown taps count";
    EXPECT_EQ (tapsOn (host->current(), "piece:kick"), 0);
    EXPECT_EQ (kick->index, -1);
    EXPECT_EQ (kick->left.channels(), 0);

    play (kitB);
    LoadedKit* b = host->current();
    EXPECT_EQ (tapsOn (b, "piece:kick"), 0) << "a hidden tap bound to the new kit";
    kick->rebind(); // the skin's tick
    EXPECT_EQ (tapsOn (b, "piece:kick"), 0);
    EXPECT_EQ (tapsOn (b, "master"), 1);

    // A peak far above anything the render plays waits in the meter as the tap shows again.
    auto& record = b->engine->meters.levels[(std::size_t)b->engine->meters.find ("piece:kick")];
    for (auto& word : record.peaks)
        word.store (sampler::Meters::Record::pairOf (50.0f, 50.0f));
    surface->showMeter (*kick, true);
    EXPECT_TRUE (kick->shows());
    EXPECT_EQ (surface->meterTapCount.load(), 2);
    EXPECT_EQ (tapsOn (b, "piece:kick"), 1);
    ASSERT_EQ (kick->left.channels(), 2);
    kick->left.tick (1000.0);
    EXPECT_LT (kick->left.levels[0], 50.0f) << "a peak from before the tap showed";

    kick.reset();
    master.reset();
    EXPECT_EQ (surface->meterTapCount.load(), 0);
    EXPECT_EQ (tapsOn (b, "piece:kick"), 0);
    expectRenderClean();
}

TEST_F (MeterTapTest, ATapShowsWhatTheRenderPlaysThroughItsMeter)
{
    processor->meterDisplays.store (1); // a display is open: the render meters
    play (kitA);
    auto kick = surface->meter ("piece:kick");
    double now = 1000.0;
    EXPECT_TRUE (pollUntil (
        [&]
        {
            kick->left.tick (now += 16.0);
            kick->right.tick (now);
            return kick->left.levels[0] > 0.1f && kick->right.levels[0] > 0.01f;
        },
        20.0))
        << "the kick's peaks reach the first meter and its RMS the second";
    // The kick is the only piece sounding, so its meter never shows more than the render put out
    // (its DC hits overlap, so that peak grows past full scale the longer the render runs).
    // The render records its peak after the block whose meters were read: wait for the next one.
    const float shown = kick->left.levels[0];
    const auto blocks = render->blocks.load();
    ASSERT_TRUE (pollUntil ([&] { return render->blocks.load() > blocks + 1; }));
    EXPECT_LE (shown, render->peak.load() + 1.0e-6f);
    expectRenderClean();
}
} // namespace
} // namespace halvek::drums::testing
