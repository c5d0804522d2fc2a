// Kit swaps under a playing render: publication by one exchange, reports, release to the reaper only
// once the render has let go, and no allocation in any processBlock.
#include "tests/host/kits/KitHostFixture.h"

namespace halvek::drums::testing
{
TEST_F (KitHostTest, ALoadIsPublishedAndPlayedWhileTheRenderRuns)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    EXPECT_EQ (host->status.load(), KitHost::loadingKit);
    ASSERT_TRUE (settled());

    EXPECT_EQ (host->status.load(), KitHost::kitLoaded);
    ASSERT_NE (host->current(), nullptr);
    EXPECT_EQ (host->current()->path, kitA);
    EXPECT_EQ (host->generation.load(), 1);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (loads, (std::vector<std::pair<std::string, bool>>{{kitA, true}}));

    render->peak.store (0.0f);
    EXPECT_TRUE (pollUntil ([this] { return render->peak.load() > 0.1f; }))
        << "the render plays the published kit";
    expectRenderClean();
}

TEST_F (KitHostTest, AKitAskedForWhileAnotherLoadsIsPublishedAfterIt)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    host->load (kitB, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (
        pollUntil ([this] { return loads.size() == 2 && host->status.load() != KitHost::loadingKit; }));

    EXPECT_EQ (loads, (std::vector<std::pair<std::string, bool>>{{kitA, true}, {kitB, true}}));
    EXPECT_EQ (statusWhenReported[0], KitHost::loadingKit)
        << "the second load was running when the first was published";
    EXPECT_EQ (statusWhenReported[1], KitHost::kitLoaded);
    EXPECT_EQ (host->current()->path, kitB);
    EXPECT_EQ (host->generation.load(), 2);

    // The first kit is released once the render no longer announces it, and dies on the reaper.
    EXPECT_TRUE (pollUntil ([] { return LoadedKit::liveCount() == 1; }));
    EXPECT_EQ (KitDeaths::onReaper.load(), 1);
    EXPECT_EQ (KitDeaths::elsewhere.load(), 0);
    expectRenderClean();
}

TEST_F (KitHostTest, UnloadPlaysNothingAndTheReaperFreesTheKit)
{
    host->unload(); // no kit: only the state moves
    EXPECT_EQ (host->status.load(), KitHost::noKit);
    EXPECT_EQ (host->generation.load(), 0);
    EXPECT_EQ (changes, 0);

    host->load (kitA, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());
    host->unload();
    EXPECT_EQ (host->status.load(), KitHost::noKit);
    EXPECT_EQ (host->current(), nullptr);
    EXPECT_EQ (host->generation.load(), 2);
    EXPECT_EQ (changes, 2);

    EXPECT_TRUE (pollUntil ([] { return LoadedKit::liveCount() == 0; }));
    EXPECT_EQ (KitDeaths::onReaper.load(), 1);
    EXPECT_EQ (KitDeaths::elsewhere.load(), 0);
    expectRenderClean();
}

TEST_F (KitHostTest, AFailingLoadKeepsThePreviousKitPlaying)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());
    LoadedKit* playing = host->current();

    const auto absent = env.root().getChildFile ("absent.json").getFullPathName().toStdString();
    host->load (absent, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());

    EXPECT_EQ (host->status.load(), KitHost::loadFailed);
    EXPECT_EQ (host->current(), playing);
    EXPECT_EQ (host->generation.load(), 1);
    EXPECT_EQ (loads.back(), (std::pair<std::string, bool>{absent, false}));
    EXPECT_EQ (host->lastError().rfind (absent + ": ", 0), 0u) << host->lastError();

    render->peak.store (0.0f);
    EXPECT_TRUE (pollUntil ([this] { return render->peak.load() > 0.1f; }));
    expectRenderClean();
}

TEST_F (KitHostTest, UnloadDuringALoadDiscardsItsResultWithoutAReport)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    host->unload();
    ASSERT_TRUE (pollUntil ([] { return KitDeaths::onReaper.load() == 1; }));
    EXPECT_TRUE (loads.empty());
    EXPECT_EQ (host->current(), nullptr);
    EXPECT_EQ (host->status.load(), KitHost::noKit);
    expectRenderClean();
}

TEST_F (KitHostTest, DozensOfAlternatingLoadsThenUnloadLeaveNoKitAlive)
{
    for (int i = 0; i < 30; ++i)
    {
        host->load (i % 2 == 0 ? kitA : kitB, sampler::testing::RenderKit::rate);
        // Some requests meet a running load, some a finished one, some an idle host.
        for (int p = 0; p < i % 4; ++p)
        {
            host->poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (i % 3));
        }
    }
    host->waitUntilLoaded();
    EXPECT_EQ (host->current()->path, kitB);
    host->unload();
    EXPECT_TRUE (pollUntil ([] { return LoadedKit::liveCount() == 0; }));
    EXPECT_GE (KitDeaths::onReaper.load(), 2);
    EXPECT_EQ (KitDeaths::elsewhere.load(), 0) << "every kit is destroyed on the reaper thread";
    EXPECT_EQ (KitDeaths::whileAnnounced.load(), 0);
    expectRenderClean();
}

TEST_F (KitHostTest, TeardownWaitsForARunningLoadAndFreesWhatItOwns)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());
    host->load (kitB, sampler::testing::RenderKit::rate);
    // Destroyed with kit B still loading and kit A playing: TearDown checks nothing is left alive
    // and nothing died while the render announced it.
}
} // namespace halvek::drums::testing
