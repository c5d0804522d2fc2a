// Piece jobs of the kit surface on a playing kit: variants, user samples and auditions build on
// threads of their own and swap into the engine while a render thread plays, and the variant choice
// records, queues, silences and answers per piece.
#include "grooves/surface/KitSurface.h"
#include "tests/host/kits/KitHostFixture.h"

#include <filesystem>
#include <future>
#include <set>

namespace halvek::drums::testing
{
namespace
{
using sampler::testing::Json;
constexpr double kitSurfaceJobsRate = sampler::testing::RenderKit::rate;
constexpr int snare = 3, pad = 4, blank = 5, userFrames = 300;
constexpr float userLevel = 0.625f;

// A held job waits here until the test lets it go.
struct Gate
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};
} // namespace

class KitSurfaceJobsTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        // The render fixture's kit plus a snare in three variants ("broken" has no files on disk), a
        // user piece and a user piece without microphone stems.
        auto document = sampler::testing::RenderKit::document();
        document["pieces"].push_back (sampler::testing::pieceJson (
            "snare", "snare", {{"s_close", "close"}, {"s_oh", "oh"}}, {"std", "soft", "broken"}, 1, 1));
        document["pieces"].push_back (
            sampler::testing::pieceJson ("pad", "user", {{"p_close", "close"}}, {}));
        document["pieces"].push_back (sampler::testing::pieceJson ("blank", "user", {}, {}));
        piecesKit = (root / "pieces.json").string();
        sampler::testing::writeTextFile (piecesKit, document.dump (2));
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        spec.rate = kitSurfaceJobsRate;
        for (const char* variant : {"std", "soft"})
            for (const char* stem : {"s_close", "s_oh"})
            {
                const auto path =
                    root / "Samples" / "snare" / variant / (std::string ("v1_r1_") + stem + ".wav");
                fs::create_directories (path.parent_path());
                sampler::testing::writeWav (path.string(), {std::vector<float> (4800, 0.25f)}, spec);
            }
        userWav = (root / "user.wav").string();
        std::vector<float> user ((std::size_t)userFrames, 0.0f);
        user[10] = -userLevel; // the first 256 frames peak here, the last 44 at half of it
        user[299] = userLevel / 2.0f;
        sampler::testing::writeWav (userWav, {user}, spec);

        surface = std::make_unique<KitSurface>();
        surface->attachKitHost (host.get());
        surface->onVariantFailed = [this] (const std::string& piece, const std::string& message)
        { errors.emplace_back (piece, message); };
        surface->onPieceSoundChanged = [this] (int piece) { settledPieces.push_back (piece); };
        surface->onVariantsChanged = [this] { ++variantChanges; };

        host->load (piecesKit, kitSurfaceJobsRate);
        ASSERT_TRUE (settled());
        ASSERT_NE (host->current(), nullptr);
    }

    void TearDown() override
    {
        surface.reset(); // before the host, as the processor orders them
        KitHostTest::TearDown();
    }

    // Polls host and surface as the tick does until `done` holds.
    bool pump (const std::function<bool()>& done, double seconds = 60.0)
    {
        return pollUntil (
            [&]
            {
                surface->poll();
                return done();
            },
            seconds);
    }

    bool jobsDone()
    {
        return pump ([this]
                     { return surface->runningJob() == nullptr && surface->queuedRequests().empty(); });
    }

    // Holds every piece job until the gate opens.
    void holdJobs (Gate& gate)
    {
        surface->pieceJobSeam = [opened = gate.opened] (const PieceJob&) { opened.wait(); };
    }

    sampler::Engine& engine() { return *host->current()->engine; }
    sampler::PreparedPiece* slot (int piece) { return engine().pieceSlots[(std::size_t)piece].load(); }

    std::string piecesKit, userWav;
    std::unique_ptr<KitSurface> surface;
    std::vector<std::pair<std::string, std::string>> errors;
    std::vector<int> settledPieces;
    int variantChanges = 0;
};

TEST_F (KitSurfaceJobsTest, AVariantJobSwapsThePieceIntoThePlayingEngine)
{
    ASSERT_NE (slot (snare), nullptr);
    EXPECT_EQ (slot (snare)->variantIndex, 0);
    EXPECT_EQ (surface->currentVariantName ("snare"), "std");
    const auto revision = surface->revision;

    EXPECT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_NE (surface->runningJob(), nullptr) << "the choice's own poll starts the job";
    EXPECT_EQ (surface->runningJob()->fileCount, 2);
    EXPECT_EQ (surface->runningJob()->pieceName, "snare");
    EXPECT_EQ (surface->batchJobs, 1);
    ASSERT_TRUE (jobsDone());

    ASSERT_NE (slot (snare), nullptr);
    EXPECT_EQ (slot (snare)->variantIndex, 1);
    EXPECT_EQ (surface->currentVariantName ("snare"), "soft");
    EXPECT_GT (surface->revision, revision);
    EXPECT_EQ (variantChanges, 1);
    EXPECT_EQ (settledPieces, std::vector<int> ({snare}));
    EXPECT_TRUE (errors.empty());
    EXPECT_EQ (surface->batchJobs, 0) << "the run ended with an empty queue";
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, FailuresAndMissingSamplesAreReportedPerPiece)
{
    // Two files missing: the piece plays with them silent.
    ASSERT_TRUE (surface->chooseVariant ("snare", "broken"));
    ASSERT_TRUE (jobsDone());
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].first, "snare");
    EXPECT_EQ (errors[0].second, "2 samples missing, playing silent: snare/broken/v1_r1_s_close.wav, "
                                 "snare/broken/v1_r1_s_oh.wav");
    ASSERT_NE (slot (snare), nullptr);
    EXPECT_EQ (slot (snare)->variantIndex, 2);
    EXPECT_EQ (surface->currentVariantName ("snare"), "broken");

    // A job that throws something that is not a standard exception: the piece keeps its sound.
    errors.clear();
    surface->pieceJobSeam = [] (const PieceJob&) { throw 42; };
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (jobsDone());
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].second, "unknown error");
    EXPECT_EQ (slot (snare)->variantIndex, 2);
    EXPECT_EQ (surface->currentVariantName ("snare"), "broken");
    EXPECT_EQ (settledPieces, std::vector<int> ({snare, snare}));
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, BackToBackRequestsRunOneAfterTheOther)
{
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (surface->chooseVariant ("kick", "std"));
    ASSERT_NE (surface->runningJob(), nullptr);
    EXPECT_EQ (surface->runningJob()->piece, snare);
    EXPECT_EQ (surface->queuedRequests().size(), 1u);
    for (int i = 0; i < 5; ++i)
        surface->poll();
    EXPECT_EQ (surface->runningJob()->piece, snare) << "one job at a time";

    gate.open.set_value();
    ASSERT_TRUE (
        pump ([this] { return surface->runningJob() == nullptr || surface->runningJob()->piece == 0; }));
    ASSERT_NE (surface->runningJob(), nullptr) << "the poll that collects the first starts the second";
    EXPECT_EQ (settledPieces, std::vector<int> ({snare}));
    EXPECT_EQ (surface->batchJobs, 2);
    EXPECT_EQ (surface->batchFilesDone, 2);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (settledPieces, std::vector<int> ({snare, 0}));
    EXPECT_EQ (surface->batchJobs, 0);
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, ProgressCountsTheBatchsSampleFilesUntilItEnds)
{
    EXPECT_FALSE (surface->progress().has_value()) << "no batch";
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    auto one = surface->progress();
    ASSERT_TRUE (one.has_value());
    EXPECT_EQ (one->label, "snare") << "a batch of one job is named by its piece";
    EXPECT_EQ (one->total, 2);
    // The kit's counter also moves with its own measuring, so only the bound is certain.
    EXPECT_LE (one->done, one->total);

    ASSERT_TRUE (surface->chooseVariant ("kick", "std"));
    const auto& kick = host->current()->kit.pieces[0];
    const auto kickFiles = variantFileCount (kick.variants[0]);
    auto two = surface->progress();
    ASSERT_TRUE (two.has_value());
    EXPECT_EQ (two->label, host->current()->kit.name);
    EXPECT_EQ (two->total, 2 + kickFiles);
    EXPECT_LE (two->done, two->total);

    gate.open.set_value();
    ASSERT_TRUE (jobsDone());
    EXPECT_FALSE (surface->progress().has_value()) << "the batch ended";
}

TEST_F (KitSurfaceJobsTest, AJobOfAReplacedKitInstallsNothingYetSettles)
{
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (surface->chooseVariant ("kick", "std"));
    host->load (kitA, kitSurfaceJobsRate); // another kit: the held job goes to the reaper
    ASSERT_TRUE (settled());
    EXPECT_EQ (host->current()->path, kitA);
    EXPECT_EQ (surface->runningJob(), nullptr);
    EXPECT_TRUE (surface->queuedRequests().empty());
    EXPECT_EQ (settledPieces, std::vector<int> ({0, snare}))
        << "every piece with a job or request, ascending";
    gate.open.set_value();
    for (int i = 0; i < 20; ++i)
    {
        host->poll();
        surface->poll();
    }
    EXPECT_TRUE (errors.empty());
    EXPECT_EQ (variantChanges, 0);
    EXPECT_EQ (surface->runningJob(), nullptr);
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, RequestsWaitWithoutAKitAndTheBatchResetsOnlyWhenTheQueueEmpties)
{
    host->unload();
    host->poll();
    surface->queueUserSample (pad, userWav);
    EXPECT_EQ (surface->runningJob(), nullptr);
    EXPECT_EQ (surface->queuedRequests().size(), 1u) << "kept until a kit plays";

    // A kit change empties the queue: a request made for the earlier kit never reaches this one.
    host->load (piecesKit, kitSurfaceJobsRate);
    ASSERT_TRUE (settled());
    EXPECT_TRUE (surface->queuedRequests().empty());
    EXPECT_EQ (settledPieces, std::vector<int> ({pad}));
}

TEST_F (KitSurfaceJobsTest, VariantChoicesFollowTheKitPath)
{
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("kick", "std")); // keeps the job slot busy

    // Choosing twice before the load starts leaves one request, the later one.
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (surface->chooseVariant ("snare", "std"));
    ASSERT_EQ (surface->queuedRequests().size(), 1u);
    EXPECT_EQ (surface->queuedRequests().front().variant, 0);

    // A variant choice drops a queued user-sample request of the same piece.
    surface->queueUserSample (snare, userWav);
    ASSERT_EQ (surface->queuedRequests().size(), 1u);
    EXPECT_TRUE (surface->queuedRequests().front().user);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_EQ (surface->queuedRequests().size(), 1u);
    EXPECT_FALSE (surface->queuedRequests().front().user);

    // Unknown ids: false, yet the choice is recorded; an unknown piece records nothing.
    EXPECT_FALSE (surface->chooseVariant ("snare", "nope"));
    EXPECT_EQ (surface->variantChoices().at ("snare"), "nope");
    EXPECT_FALSE (surface->chooseVariant ("cowbell", "std"));
    EXPECT_EQ (surface->variantChoices().count ("cowbell"), 0u);
    EXPECT_EQ (surface->queuedRequests().size(), 1u) << "a failed choice leaves the queue alone";

    gate.open.set_value();
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (surface->currentVariantName ("snare"), "soft");

    // The same kit path again keeps the choices; another kit empties them.
    host->load (piecesKit, kitSurfaceJobsRate);
    ASSERT_TRUE (settled());
    EXPECT_EQ (surface->variantChoices().size(), 2u);
    EXPECT_EQ (surface->currentVariantName ("snare"), "std")
        << "a new load starts from the kit's own choices";
    host->load (kitA, kitSurfaceJobsRate);
    ASSERT_TRUE (settled());
    EXPECT_TRUE (surface->variantChoices().empty());
    EXPECT_EQ (surface->currentVariantName ("snare"), "") << "no such piece in this kit";
    EXPECT_FALSE (surface->chooseVariant ("snare", "std"));
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, SilencingAPieceWhoseJobRunsKeepsItSilent)
{
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_NE (surface->runningJob(), nullptr);
    ASSERT_TRUE (surface->chooseVariant ("snare", ""));
    EXPECT_EQ (slot (snare), nullptr) << "silent at once";
    EXPECT_EQ (surface->currentVariantName ("snare"), "");
    EXPECT_EQ (variantChanges, 1);
    EXPECT_EQ (settledPieces, std::vector<int> ({snare}));

    gate.open.set_value();
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (slot (snare), nullptr) << "the cancelled result is dropped";
    EXPECT_EQ (surface->currentVariantName ("snare"), "");
    EXPECT_EQ (variantChanges, 1);
    EXPECT_EQ (settledPieces, std::vector<int> ({snare, snare}));
    EXPECT_TRUE (errors.empty());
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, UserSamplesLoadClearAndFail)
{
    surface->queueUserSample (pad, userWav);
    EXPECT_EQ (surface->userSamples().requested[pad], userWav);
    ASSERT_TRUE (jobsDone());
    ASSERT_TRUE (errors.empty()) << errors[0].second;
    {
        const auto& table = surface->userSamples();
        EXPECT_EQ (table.loaded[pad], userWav);
        EXPECT_EQ (table.frames[pad], userFrames);
        EXPECT_EQ (table.sampleRate[pad], kitSurfaceJobsRate);
        ASSERT_EQ (table.peaks[pad].size(), 2u) << "300 frames: two overview values";
        EXPECT_NEAR (table.peaks[pad][0], userLevel, 1e-6);
        EXPECT_NEAR (table.peaks[pad][1], userLevel / 2.0f, 1e-6);
    }
    ASSERT_NE (slot (pad), nullptr);
    EXPECT_EQ (slot (pad)->variantIndex, -1);
    ASSERT_FALSE (slot (pad)->articulations.empty());
    EXPECT_EQ (slot (pad)->articulations[0].id, "Regular") << "no trigger asks for the pad";

    // An empty path clears the piece in the next poll, without a thread.
    settledPieces.clear();
    surface->queueUserSample (pad, "");
    surface->poll();
    EXPECT_EQ (surface->runningJob(), nullptr);
    EXPECT_EQ (slot (pad), nullptr);
    EXPECT_EQ (surface->userSamples().loaded[pad], "");
    EXPECT_TRUE (surface->userSamples().peaks[pad].empty());
    EXPECT_EQ (settledPieces, std::vector<int> ({pad}));

    // A file that cannot be read, and a piece without microphone stems, fail with their texts.
    const auto gone = env.root().getChildFile ("gone.wav").getFullPathName().toStdString();
    surface->queueUserSample (pad, gone);
    ASSERT_TRUE (jobsDone());
    surface->queueUserSample (blank, userWav);
    ASSERT_TRUE (jobsDone());
    ASSERT_EQ (errors.size(), 2u);
    EXPECT_EQ (errors[0].first, "pad");
    EXPECT_EQ (errors[0].second.rfind (gone + ": ", 0), 0u) << errors[0].second;
    EXPECT_EQ (errors[1].first, "blank");
    EXPECT_EQ (errors[1].second, userWav + ": the piece has no microphone stems");
    EXPECT_EQ (slot (pad), nullptr);
    EXPECT_EQ (slot (blank), nullptr);
    expectRenderClean();
}

TEST_F (KitSurfaceJobsTest, UserSampleTextQueuesOnlyUserPiecesThatChanged)
{
    Gate gate;
    holdJobs (gate);
    surface->setUserSamples ("pad=" + userWav + "\nkick=" + userWav + "\nbroken line\nblank=\n");
    ASSERT_NE (surface->runningJob(), nullptr);
    EXPECT_EQ (surface->runningJob()->piece, pad);
    EXPECT_TRUE (surface->queuedRequests().empty())
        << "blank's path did not change; kick is not a user piece";
    surface->setUserSamples ("pad=" + userWav);
    EXPECT_TRUE (surface->queuedRequests().empty()) << "the same path again queues nothing";
    gate.open.set_value();
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (surface->userSamples().loaded[pad], userWav);
}

TEST_F (KitSurfaceJobsTest, OnlyTheLatestAuditionIsPublished)
{
    ASSERT_TRUE (surface->auditionVariant ("snare", "std"));
    ASSERT_TRUE (surface->auditionVariant ("snare", "soft"));
    EXPECT_EQ (surface->auditionedVariant, "soft");
    EXPECT_FALSE (surface->auditionVariant ("snare", "nope"));
    EXPECT_EQ (surface->auditionedVariant, "") << "a new request forgets the earlier names";
    EXPECT_FALSE (surface->canPreview ("snare", "broken")) << "its files are not on disk";
    EXPECT_FALSE (surface->auditionVariant ("snare", "broken"));
    EXPECT_TRUE (surface->canPreview ("snare", "std"));
    ASSERT_TRUE (surface->auditionVariant ("snare", "soft"));
    ASSERT_TRUE (pump ([this] { return surface->auditionCount() == 0; }));
    ASSERT_NE (engine().lastAudition, nullptr);
    EXPECT_EQ (engine().lastAudition->variantIndex, 1);
    EXPECT_EQ (engine().lastAudition->pieceIndex, snare);

    // Stopping retires it; the housekeeping frees it once the render is past it.
    ASSERT_TRUE (surface->auditionVariant ("snare", ""));
    EXPECT_EQ (engine().lastAudition, nullptr);
    ASSERT_TRUE (pump ([this] { return engine().retiredAuditions.empty(); }));

    surface->previewsEnabled = false;
    EXPECT_FALSE (surface->auditionVariant ("snare", "std"));
    EXPECT_EQ (surface->auditionCount(), 0u);
    expectRenderClean();
}

// A kit change retires the auditions with the held job without waiting for either, forgets the
// previewed names and moves the audition counter on, so a late result is never published; a change
// with no work settles nothing yet still moves the counter.
TEST_F (KitSurfaceJobsTest, AKitChangeRetiresAuditionsAndForgetsThePreview)
{
    Gate gate;
    holdJobs (gate);
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (surface->auditionVariant ("snare", "std"));
    ASSERT_EQ (surface->auditionCount(), 1u);
    const auto auditionBefore = surface->auditionId;

    host->load (kitA, kitSurfaceJobsRate);
    ASSERT_TRUE (settled()); // returns although the job is still held: nothing waited for it
    EXPECT_EQ (surface->runningJob(), nullptr);
    EXPECT_EQ (surface->auditionCount(), 0u);
    EXPECT_TRUE (surface->auditionedPiece.empty());
    EXPECT_TRUE (surface->auditionedVariant.empty());
    EXPECT_EQ (surface->auditionId, auditionBefore + 1);
    EXPECT_EQ (settledPieces, std::vector<int> ({snare}));

    gate.open.set_value();
    std::promise<void> reaped;
    host->postToReaper ([&reaped] { reaped.set_value(); });
    reaped.get_future().wait(); // the reaper has joined the job and the audition behind it

    settledPieces.clear();
    host->unload();
    EXPECT_TRUE (settledPieces.empty());
    EXPECT_EQ (surface->auditionId, auditionBefore + 2);
    expectRenderClean();
}

// Teardown joins the job still running and gives the host back the hook it had before.
TEST_F (KitSurfaceJobsTest, TeardownJoinsTheRunningJobAndRestoresTheEarlierHook)
{
    auto ended = std::make_shared<std::atomic<int>> (0);
    surface->pieceJobSeam = [ended] (const PieceJob&)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        ended->fetch_add (1);
    };
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_NE (surface->runningJob(), nullptr);

    surface.reset();
    EXPECT_EQ (ended->load(), 1);
    const int changesBefore = changes;
    host->load (kitB, kitSurfaceJobsRate);
    ASSERT_TRUE (settled());
    EXPECT_GT (changes, changesBefore) << "the fixture's own hook is the host's again";
}

// Kits swap back and forth with parking on while variants, user samples and auditions run: every
// kit still dies on the reaper, none while the render announces it, none outlives the host.
TEST_F (KitSurfaceJobsTest, SwapsWithPieceJobsAndAuditionsLeaveNothingAlive)
{
    host->parking.store (true);
    for (int round = 0; round < 6; ++round)
    {
        const bool pieces = round % 2 == 0;
        host->load (pieces ? piecesKit : kitA, kitSurfaceJobsRate);
        ASSERT_TRUE (settled());
        surface->chooseVariant ("snare", round % 3 == 0 ? "soft" : "std");
        surface->auditionVariant ("snare", "soft");
        surface->queueUserSample (pad, userWav);
        for (int i = 0; i < round * 3; ++i) // leave some of it running into the next swap
        {
            host->poll();
            surface->poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    host->load (piecesKit, kitSurfaceJobsRate);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (surface->chooseVariant ("snare", "soft"));
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (surface->currentVariantName ("snare"), "soft");
    EXPECT_EQ (KitDeaths::elsewhere.load(), 0) << "kits die on the reaper while the host lives";
    expectRenderClean();
}
} // namespace halvek::drums::testing
