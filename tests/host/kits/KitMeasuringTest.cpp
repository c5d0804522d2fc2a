// The measuring thread: deferred takes loaded while the kit plays, the kit registered as measured,
// the measure cache written, and a second load that reads sample heads only.
#include "tests/host/kits/KitHostFixture.h"

#include "core/files/FileFacts.h"
#include "host/kits/KitMeasuring.h"
#include "host/measure/MeasureCacheFile.h"
#include "kit/fields/KitCacheFileName.h"
#include "tests/support/TaskCount.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <thread>

#include <unistd.h>

namespace halvek::drums::testing
{
TEST (KitMeasuring, WorkerCountFollowsTheRequestOrTheHardware)
{
    EXPECT_EQ (measureWorkerCount (3, 12), 3);
    EXPECT_EQ (measureWorkerCount (0, 12), 8);
    EXPECT_EQ (measureWorkerCount (0, 1), 1);
    EXPECT_EQ (measureWorkerCount (-1, 4), 4);
}

using KitMeasuringFiles = halvek::test::IsolatedTest;

TEST_F (KitMeasuringFiles, ACacheWriteThatCannotOpenAnyFileFailsAndTheMeasuringThreadEnds)
{
    // The cache's folder is a plain file, so not even the temporary file beside the cache can be
    // made. (Running out of descriptors would say the same, but sanitizer runtimes need descriptors
    // of their own for their checks.)
    const auto blocker = env.root().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto path = blocker.getChildFile ("kit.cache").getFullPathName().toStdString();
    LoadedKit kit;
    kit.measureCache = std::make_unique<MeasureCache>();
    kit.measureCache->path = path;
    kit.measureCache->entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    kit.measureCache->dirty = true;
    std::thread measuring ([&kit] { measureKit (kit, 1); });
    measuring.join();
    EXPECT_TRUE (kit.measuringEnded.load()) << "the measuring thread ends";
    EXPECT_TRUE (kit.measureCache->dirty) << "the cache stays to be written";
    EXPECT_FALSE (juce::File (path).exists());
}

TEST_F (KitHostTest, MeasuringLoadsEveryTakeWritesTheCacheAndASecondLoadReadsHeadsOnly)
{
    const auto cacheFolder = env.cacheFolder();
    ASSERT_TRUE (cacheFolder.createDirectory());
    host->setCacheFolder (cacheFolder.getFullPathName().toStdString());
    EXPECT_FALSE (host->isMeasured (kitA));

    host->load (kitA, sampler::testing::RenderKit::rate);
    EXPECT_FALSE (host->measuredBefore.load());
    host->waitUntilLoaded();
    const auto* first = host->current();
    ASSERT_NE (first, nullptr);
    const auto& engine = *first->engine;
    EXPECT_GT (engine.takeLoadOrder.size(), 0u) << "the load deferred takes to the measuring thread";
    EXPECT_EQ (engine.takesLoaded.load(), (std::int32_t)engine.takeLoadOrder.size());
    EXPECT_TRUE (host->isMeasured (kitA));

    const auto cacheFile = cacheFolder.getChildFile (kitCacheFileName (kitA)).getFullPathName().toStdString();
    MeasureCache onDisk;
    onDisk.path = cacheFile;
    readMeasureCache (onDisk);
    const auto expected = host->progress().samplesExpected;
    EXPECT_EQ ((int)onDisk.entries.size(), expected) << "one entry per sample file of the kit";

    // The same kit again: every file is found in the cache, so nothing new is measured.
    host->load (kitA, sampler::testing::RenderKit::rate);
    EXPECT_TRUE (host->measuredBefore.load());
    host->waitUntilLoaded();
    const auto* second = host->current();
    ASSERT_NE (second, first);
    ASSERT_NE (second->measureCache, nullptr);
    EXPECT_EQ (second->measureCache->entries, onDisk.entries);
    EXPECT_FALSE (second->measureCache->dirty);
    expectRenderClean();
}

TEST_F (KitHostTest, AKitWhoseMeasureCacheAnEarlierRunWroteWasMeasuredBefore)
{
    const auto cacheFolder = env.cacheFolder();
    ASSERT_TRUE (cacheFolder.createDirectory());
    const auto folder = cacheFolder.getFullPathName().toStdString();
    host->setCacheFolder (folder);
    EXPECT_FALSE (host->wasMeasured (kitA));
    host->load (kitA, sampler::testing::RenderKit::rate);
    host->waitUntilLoaded();

    // The run ends, its kit and its mark in this process's registry with it; the next run's host
    // starts without the cache folder until it is told.
    const auto nextRun = [this]
    {
        KitDeaths::host = nullptr;
        host.reset();
        host = std::make_unique<KitHost> (processor->kits);
        KitDeaths::host = host.get();
    };
    nextRun();
    EXPECT_FALSE (host->wasMeasured (kitA)) << "without the cache folder nothing tells";
    host->setCacheFolder (folder);
    EXPECT_FALSE (host->isMeasured (kitA)) << "not in this process";
    EXPECT_TRUE (host->wasMeasured (kitA)) << "its measure cache on disk holds entries";
    host->load (kitA, sampler::testing::RenderKit::rate);
    EXPECT_TRUE (host->measuredBefore.load());
    host->waitUntilLoaded();

    // An emptied cache tells nothing.
    ASSERT_TRUE (cacheFolder.getChildFile (kitCacheFileName (kitA)).replaceWithText (""));
    nextRun();
    host->setCacheFolder (folder);
    EXPECT_FALSE (host->wasMeasured (kitA));
}

TEST_F (KitHostTest, ATouchedKitFileOrAnotherPreloadIsNotMeasured)
{
    host->load (kitA, sampler::testing::RenderKit::rate);
    host->waitUntilLoaded();
    ASSERT_TRUE (host->isMeasured (kitA));

    auto settings = host->engineSettings();
    settings.preloadFrames = 32768;
    host->setSettings (settings);
    EXPECT_FALSE (host->isMeasured (kitA));
    settings.preloadFrames = 16384;
    host->setSettings (settings);
    EXPECT_TRUE (host->isMeasured (kitA));

    juce::File (kitA).setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
    EXPECT_FALSE (host->isMeasured (kitA));
}

TEST_F (KitHostTest, AKitDestroyedWhileMeasuringStopsAndIsNotRegistered)
{
    const auto cacheFolder = env.cacheFolder();
    ASSERT_TRUE (cacheFolder.createDirectory());
    auto job = KitLoadJob{};
    job.path = kitA;
    job.sampleRate = sampler::testing::RenderKit::rate;
    job.cacheFolder = cacheFolder.getFullPathName().toStdString();
    job.measureWorkers = 1;
    std::string error;
    auto kit = buildLoadedKit (job, error, nullptr);
    ASSERT_NE (kit, nullptr) << error;
    kit->engine->stopping.store (true); // as the destructor's first step does
    kit->measureThread.join();
    EXPECT_EQ (kit->measuredMark, nullptr);
    EXPECT_FALSE (host->isMeasured (kitA));
    EXPECT_TRUE (kit->measuringEnded.load());
    kit.reset();
}

TEST_F (KitHostTest, AKitDroppedRightAfterItsParallelLoadLeavesNoThreadRunning)
{
    auto job = KitLoadJob{};
    job.path = kitA;
    job.sampleRate = sampler::testing::RenderKit::rate;
    job.measureWorkers = 4;
    const int kitsBefore = LoadedKit::liveCount();
    // The fixture's processor holds the process's file-facts cache, whose thread starts with its
    // first question (a load asks for the kit file's stamp): it belongs to the process, not the kit.
    (void)FileFacts::of (kitA);
    for (int round = 0; round < 5; ++round)
    {
        const int before = halvek::test::taskCount();
        std::string error;
        auto kit = buildLoadedKit (job, error, nullptr);
        ASSERT_NE (kit, nullptr) << error;
        kit.reset(); // its pieces' crew has ended; its measuring is stopped and joined
        // No thread of the load is left; one of the fixture's own short-lived threads may end meanwhile.
        EXPECT_LE (halvek::test::taskCountFallsTo (before), before);
        EXPECT_EQ (LoadedKit::liveCount(), kitsBefore);
    }
}
} // namespace halvek::drums::testing
