// Retiring piece-variant and audition jobs: a kit change hands running jobs to the kit host's
// reaper without waiting for them and reports every piece that lost work once, in order; the
// surface's teardown waits for the threads still running.
#include "grooves/surface/KitSurface.h"
#include "tests/host/kits/KitHostFixture.h"

#include <future>

namespace halvek::drums::testing
{
namespace
{
constexpr double rate = sampler::testing::RenderKit::rate;

// A worker that holds its job until released, then marks its end.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> ended{0};

    std::thread worker()
    {
        return std::thread (
            [this]
            {
                while (!open.load())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                ended.fetch_add (1);
            });
    }
};

class SurfaceJobsTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        surface = std::make_unique<KitSurface> (*host, nullptr, nullptr);
        surface->pieceChanged = [this] (int piece) { changed.push_back (piece); };
        host->load (kitA, rate);
        ASSERT_TRUE (settled());
    }

    void TearDown() override
    {
        gate.open.store (true);
        surface.reset();
        KitHostTest::TearDown();
    }

    // Waits until the reaper has run everything queued so far.
    void drainReaper()
    {
        std::promise<void> reached;
        host->postToReaper ([&reached] { reached.set_value(); });
        reached.get_future().wait();
    }

    std::unique_ptr<KitSurface> surface;
    std::vector<int> changed;
    Gate gate;
};

TEST_F (SurfaceJobsTest, AKitChangeHandsRunningJobsToTheReaperAndReportsEachPieceOnce)
{
    surface->job = std::make_unique<KitSurface::Job>();
    surface->job->piece = 1;
    surface->job->thread = gate.worker();
    surface->requests = {{2, 0, false, {}}, {0, 1, false, {}}, {2, 1, false, {}}, {1, -1, true, "/x.wav"}};
    for (int i = 0; i < 2; ++i)
    {
        surface->auditions.push_back (std::make_unique<KitSurface::AuditionJob>());
        surface->auditions.back()->thread = gate.worker();
    }
    surface->auditions.push_back (std::make_unique<KitSurface::AuditionJob>()); // never started
    surface->auditionPiece = "kick";
    surface->auditionVariant = "std";
    const int auditionsBefore = surface->auditionCount;

    host->load (kitB, rate);
    ASSERT_TRUE (settled()); // returns although every worker is still held: nothing waited for them
    EXPECT_EQ (gate.ended.load(), 0);
    EXPECT_EQ (changed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ (surface->job, nullptr);
    EXPECT_TRUE (surface->requests.empty());
    EXPECT_TRUE (surface->auditions.empty());
    EXPECT_EQ (surface->auditionCount, auditionsBefore + 1);
    EXPECT_TRUE (surface->auditionPiece.empty());
    EXPECT_TRUE (surface->auditionVariant.empty());

    gate.open.store (true);
    drainReaper();
    EXPECT_EQ (gate.ended.load(), 3) << "the reaper joined the job and both auditions";

    changed.clear();
    host->unload(); // no work: nothing to report, and the counter still moves
    EXPECT_TRUE (changed.empty());
    EXPECT_EQ (surface->auditionCount, auditionsBefore + 2);
    expectRenderClean();
}

TEST_F (SurfaceJobsTest, FinishedJobsGoAtOnce)
{
    surface->job = std::make_unique<KitSurface::Job>();
    surface->job->thread = std::thread ([] {});
    surface->job->thread.join();
    surface->finishJob();
    EXPECT_EQ (surface->job, nullptr);
    surface->finishJob(); // no job: nothing
    EXPECT_EQ (surface->job, nullptr);
}

TEST_F (SurfaceJobsTest, TeardownWaitsForTheThreadsStillLoading)
{
    std::atomic<int> ended{0};
    const auto slowWorker = [&ended]
    {
        return std::thread (
            [&ended]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                ended.fetch_add (1);
            });
    };
    surface->job = std::make_unique<KitSurface::Job>();
    surface->job->thread = slowWorker();
    surface->auditions.push_back (std::make_unique<KitSurface::AuditionJob>());
    surface->auditions.back()->thread = slowWorker();

    surface.reset();
    EXPECT_EQ (ended.load(), 2);
    EXPECT_FALSE (host->onChange) << "the change hook goes with the surface";
    host->load (kitB, rate);
    EXPECT_TRUE (settled());
}
} // namespace
} // namespace halvek::drums::testing
