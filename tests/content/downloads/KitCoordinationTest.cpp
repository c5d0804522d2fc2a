// Two processes on one kits folder: kitfetch downloads a kit while the download service of this
// test process, on the same folder, shows it as downloading elsewhere with its progress, pauses or
// cancels it through the request file, and, after kitfetch was killed in the middle, picks its
// queue file up and resumes the kit. Then the queue file's own rules within one process.
#include "DownloadFixture.h"

#include "core/platform/FileLock.h"
#include "core/platform/Folders.h"
#include "tests/support/RunProgram.h"

#include <future>

using namespace halvek::drums::content;
using namespace halvek::drums::content::test;
using halvek::test::FaultServer;

namespace
{
using Clock = std::chrono::steady_clock;

class KitCoordinationTest : public DownloadTest
{
protected:
    juce::File keyFile = env.root().getChildFile ("content.key");

    void SetUp() override
    {
        DownloadTest::SetUp();
        publish (sourceKit (0), 12000);
        ASSERT_GE (kit.parts.size(), 4u);
        const auto bytes = key.toBytes();
        ASSERT_TRUE (keyFile.replaceWithData (bytes.data(), bytes.size()));
        ::setenv ("HALVEK_CONTENT_KEY_FILE", keyFile.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        if (fetcher != nullptr && fetcher->isRunning())
            fetcher->kill();
        ::unsetenv ("HALVEK_CONTENT_KEY_FILE");
    }

    // The part after the first two stops halfway and stalls there the first time it is asked for,
    // so the other process is caught in the middle of its download.
    juce::var stallingPlan (int stallSeconds)
    {
        const auto stalled = (size_t)2;
        return plan ({{stalled,
                       {object ({{"file", partFile (stalled).getFullPathName()},
                                 {"cutAfter", (int)kit.parts[stalled].bytes / 2},
                                 {"stallSeconds", stallSeconds}}),
                        object ({{"file", partFile (stalled).getFullPathName()}})}}});
    }

    // kitfetch for the fixture kit into the shared kits folder; its output is read to its end.
    void startFetcher (const juce::String& catalogueUrl)
    {
        fetcher = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (fetcher->start ({halvek::test::buildProgram (HALVEK_KITFETCH_TOOL), catalogueUrl,
                                      kitsFolder().getFullPathName(), "Fixture"},
                                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        output = std::async (std::launch::async, [p = fetcher.get()] { return p->readAllProcessOutput(); });
    }

    juce::String fetcherOutput()
    {
        if (output.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
            return "(kitfetch did not end)";
        return output.get();
    }

    // Pumps until the condition holds; false after the limit.
    static bool pumpUntil (kiru::KitDownloads& downloads, const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds (30))
    {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until)
        {
            downloads.pump();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    // This process sees kitfetch's download with bytes already committed.
    static bool seesDownloadElsewhere (kiru::KitDownloads& here)
    {
        return pumpUntil (here,
                          [&]
                          {
                              const auto p = here.progress ("Fixture");
                              return here.isDownloadingElsewhere ("Fixture") && p.state == 1 && p.done > 0;
                          });
    }

    std::unique_ptr<juce::ChildProcess> fetcher;
    std::future<juce::String> output;
};
} // namespace

TEST_F (KitCoordinationTest, AKitDownloadingInAnotherProcessShowsWithItsProgressAndPausesWhenAskedHere)
{
    FaultServer server (stallingPlan (20));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    startFetcher (server.url ("content-v26.json"));
    auto here = downloadsFor (server.url ("content-v26.json"));
    ASSERT_EQ (here->listState(), kiru::KitDownloads::ready);

    ASSERT_TRUE (seesDownloadElsewhere (*here)) << "progress state " << here->progress ("Fixture").state;
    const auto shown = here->progress ("Fixture");
    EXPECT_LT (shown.done, shown.total);
    EXPECT_TRUE (here->isBusy());
    EXPECT_TRUE (here->hasUnfinishedDownload ("Fixture"));
    EXPECT_EQ (here->startDownload ("Fixture"), "") << "asked here too, it waits for the other process";
    here->pump();
    EXPECT_TRUE (here->isDownloadingElsewhere ("Fixture")) << "and is not downloaded twice";
    EXPECT_EQ (requestsFor (server, partPath (0)), 1);

    const auto asked = Clock::now();
    // The request goes to the other process as a file, which that process may take on its next
    // pump before this one could look for it: that it arrived is what follows (it pauses, says
    // so, and the file is gone), and this process does not pump again before it has.
    here->pause ("Fixture");
    ASSERT_TRUE (fetcher->waitForProcessToFinish (10000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - asked);
    const auto printed = fetcherOutput();
    EXPECT_TRUE (printed.contains ("paused: Fixture at")) << printed;
    EXPECT_LT (took.count(), 2000) << "the other process obeys on one of its next pumps";
    EXPECT_FALSE (here->requestFile ("Fixture").existsAsFile()) << "the request was taken";

    ASSERT_TRUE (pumpUntil (*here, [&] { return !here->isDownloadingElsewhere ("Fixture"); }));
    const auto after = here->progress ("Fixture");
    EXPECT_EQ (after.state, 0);
    EXPECT_GT (after.done, 0) << "resumable from the parts on disk";
    EXPECT_TRUE (here->hasUnfinishedDownload ("Fixture"));
    EXPECT_TRUE (here->pauseMarkerFile ("Fixture").existsAsFile());
}

TEST_F (KitCoordinationTest, ACancelAskedHereStopsShowingAtOnceAndTheOtherProcessDiscardsItsParts)
{
    FaultServer server (stallingPlan (20));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    startFetcher (server.url ("content-v26.json"));
    auto here = downloadsFor (server.url ("content-v26.json"));
    ASSERT_TRUE (seesDownloadElsewhere (*here));
    const auto work = workFile (here->kitFile ("Fixture"));
    EXPECT_TRUE (work.existsAsFile());

    here->cancel ("Fixture");
    EXPECT_FALSE (here->isDownloadingElsewhere ("Fixture"));
    EXPECT_NE (here->progress ("Fixture").state, 1) << "no longer shown as downloading";
    EXPECT_FALSE (here->isBusy());
    ASSERT_TRUE (fetcher->waitForProcessToFinish (10000));
    const auto printed = fetcherOutput();
    EXPECT_TRUE (printed.contains ("cancelled: Fixture")) << printed;
    EXPECT_FALSE (work.exists()) << "the partial kit file is gone";
    EXPECT_FALSE (here->requestFile ("Fixture").existsAsFile());
    EXPECT_FALSE (kitsFolder().getChildFile (".download-queue").exists());
}

TEST_F (KitCoordinationTest, AProcessKilledMidDownloadLeavesItsQueueForTheNextStartToResume)
{
    FaultServer server (stallingPlan (30));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    startFetcher (server.url ("content-v26.json"));
    {
        auto watcher = downloadsFor (server.url ("content-v26.json"));
        ASSERT_TRUE (seesDownloadElsewhere (*watcher));
    }
    const auto queueFile = kitsFolder().getChildFile (".download-queue");
    ASSERT_EQ (queueFile.loadFileAsString(), "Fixture") << "the downloading process owns the queue file";
    ASSERT_TRUE (fetcher->kill());
    fetcherOutput();

    auto next = downloadsFor (server.url ("content-v26.json"));
    next->pump();
    EXPECT_TRUE (next->hasUnfinishedDownload ("Fixture")) << "picked up, not yet restarted";
    EXPECT_FALSE (next->isActive ("Fixture")) << "restarts only once the user sees the product";
    const auto fetchedBefore = requestsFor (server, partPath (0));
    next->resumeSavedQueue();
    ASSERT_TRUE (pumpUntil (
        *next, [&] { return next->progress ("Fixture").state == 4; }, std::chrono::seconds (45)))
        << next->progress ("Fixture").message;
    expectInstalledKitIs (sourceKit (0));
    EXPECT_EQ (requestsFor (server, partPath (0)), fetchedBefore) << "a committed part is not fetched again";
    EXPECT_FALSE (queueFile.exists()) << "an empty queue leaves no file";
}

TEST_F (KitCoordinationTest, AnOwnerlessQueueFileYieldsEachKitOnceAndLosesTheKitsItCannotFinish)
{
    // A run's queue: the kit twice with blanks around it, and a kit the catalogue does not know.
    const auto queueFile = kitsFolder().getChildFile (".download-queue");
    ASSERT_TRUE (kitsFolder().createDirectory());
    ASSERT_TRUE (queueFile.replaceWithText ("  Fixture \r\n\r\nUnknown\r\nFixture\r\n"));
    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto next = downloadsFor (server.url ("content-v26.json"));
    next->pump();
    EXPECT_EQ (queueFile.loadFileAsString(), "Fixture\r\nFixture")
        << "the unknown kit is dropped from the file";
    EXPECT_EQ (next->trackedKits(), std::vector<juce::String>{"Fixture"});
    EXPECT_FALSE (next->isActive ("Fixture"));

    next->resumeSavedQueue();
    EXPECT_EQ (queueFile.loadFileAsString(), "Fixture") << "this process owns the file now";
    ASSERT_TRUE (pumpUntil (
        *next, [&] { return next->progress ("Fixture").state == 4; }, std::chrono::seconds (45)));
    expectInstalledKitIs (sourceKit (0));
    // The queue is saved on a pump after the one that saw the kit finish.
    EXPECT_TRUE (pumpUntil (
        *next, [&] { return !queueFile.exists(); }, std::chrono::seconds (10)));
}

TEST_F (KitCoordinationTest, AKitPausedByTheUserIsResumableAfterTheNextStartButDoesNotRestartByItself)
{
    FaultServer server (stallingPlan (20));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    {
        auto first = downloadsFor (server.url ("content-v26.json"));
        ASSERT_EQ (first->startDownload ("Fixture"), "");
        // Paused once the parts before the stalled one are whole: bytes of a part still arriving
        // may be dropped by the pause, which would leave nothing on disk to resume from.
        const auto wholeParts = kit.parts[0].bytes + kit.parts[1].bytes;
        ASSERT_TRUE (
            pumpUntil (*first, [&] { return first->progress ("Fixture").done >= (juce::int64)wholeParts; }));
        first->pause ("Fixture");
    }
    auto next = downloadsFor (server.url ("content-v26.json"));
    next->resumeSavedQueue();
    // What the parts on disk hold is looked at in the background: wait for it, however loaded the
    // machine is, then check that the kit stayed paused all that time.
    EXPECT_TRUE (pumpUntil (*next, [&] { return next->progress ("Fixture").done > 0; }));
    for (int i = 0; i < 20; ++i)
        next->pump();
    EXPECT_FALSE (next->isActive ("Fixture"));
    EXPECT_TRUE (next->hasUnfinishedDownload ("Fixture"));
    EXPECT_EQ (next->resumeError ("Fixture"), "");
}

TEST (ProcessLockTest, NamesAreTheHexOfJuceHashOfTheText)
{
    EXPECT_EQ (kiru::ProcessLock::hashHex ("xyz"), "12ddef");
    EXPECT_NE (kiru::ProcessLock::hashHex ("/a/kits"), kiru::ProcessLock::hashHex ("/b/kits"));
}

TEST (ProcessLockTest, WithinOneProcessTheLockCountsAndIsFreeOnceEveryHolderLeft)
{
    halvek::test::TestEnvironment env;
    kiru::ProcessLock a ("HalvekKiruKitQueue_test"), b ("HalvekKiruKitQueue_test");
    ASSERT_TRUE (a.tryEnter());
    EXPECT_TRUE (a.tryEnter()) << "held here already";
    EXPECT_TRUE (b.tryEnter()) << "this process holds it";
    a.exit();
    EXPECT_TRUE (b.isHeld());
    // Another process cannot take it while this one holds it.
    const auto folder = halvek::platform::userLockFolder();
    ASSERT_NE (folder, juce::File());
    halvek::platform::FileLock other (
        folder.getChildFile (kiru::ProcessLock::hashHex ("HalvekKiruKitQueue_test")), 0);
    EXPECT_FALSE (other.isLocked());
    b.exit();
    halvek::platform::FileLock after (
        folder.getChildFile (kiru::ProcessLock::hashHex ("HalvekKiruKitQueue_test")), 0);
    EXPECT_TRUE (after.isLocked());
}
