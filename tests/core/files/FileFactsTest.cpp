// The file facts cache: disk answers outside ticks, cached answers inside them, refreshed on the
// "File facts" thread, aged out when unused.
#include "core/files/FileFacts.h"
#include "core/threads/TickDepth.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace halvek::drums
{
namespace
{
using Facts = FileFacts::Facts;

// Waits (without asserting any duration) until the cache has made `count` more refresh passes.
bool waitForPasses (const FileFacts& facts, std::uint64_t count)
{
    // The target is relative to the passes made so far. The loop gives up after 2000 sleeps of 10
    // ms, about 20 seconds, so a stalled refresh thread fails the test instead of hanging it.
    const auto target = facts.refreshPasses() + count;
    for (int i = 0; i < 2000 && facts.refreshPasses() < target; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return facts.refreshPasses() >= target;
}

// Names the calling thread, so it has to run on the thread in question; the slow drive test calls
// it from inside the disk reader.
std::string currentThreadName()
{
    char name[32]{};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}

class FileFactsTest : public test::IsolatedTest
{
protected:
    // Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto file = env.root().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }
};
} // namespace

TEST_F (FileFactsTest, FactsOfFilesFoldersAndMissingPaths)
{
    const auto file = write ("kit.json", "12345");
    // This test does not create the folder; it relies on the environment having it.
    const auto folder = env.root().getChildFile ("kits");
    const auto missing = env.root().getChildFile ("nothing-here");

    const auto fileFacts = FileFacts::readFromDisk (file);
    EXPECT_TRUE (fileFacts.exists);
    EXPECT_FALSE (fileFacts.isDirectory);
    EXPECT_EQ (fileFacts.size, 5);
    // Both stamps are in milliseconds and are cut to whole seconds, so a difference in the part
    // below a second does not fail the test.
    EXPECT_EQ (fileFacts.modified / 1000, file.getLastModificationTime().toMilliseconds() / 1000);

    const auto folderFacts = FileFacts::readFromDisk (folder);
    EXPECT_TRUE (folderFacts.exists);
    EXPECT_TRUE (folderFacts.isDirectory);
    EXPECT_EQ (folderFacts.size, 0);
    EXPECT_EQ (folderFacts.modified / 1000, folder.getLastModificationTime().toMilliseconds() / 1000);

    // A missing path has no error state of its own: it equals default-constructed facts, which
    // other tests use to mean a deleted file.
    EXPECT_EQ (FileFacts::readFromDisk (missing), Facts{});
}

TEST_F (FileFactsTest, OutsideATickGetReadsTheDiskAtOnce)
{
    // No tick scope is open in this test, so each get must see the write or deletion just before
    // it without waiting for a pass.
    FileFacts facts;
    const auto file = write ("a.txt", "one");
    EXPECT_EQ (facts.get (file).size, 3);

    file.replaceWithText ("three");
    EXPECT_EQ (facts.get (file).size, 5);

    file.deleteFile();
    EXPECT_FALSE (facts.get (file).exists);
}

TEST_F (FileFactsTest, InsideATickADeletedFileStaysUntilTheNextRefreshPass)
{
    FileFacts facts;
    const auto file = write ("a.txt", "one");
    // The path must be cached before the deletion: an uncached path is read from the disk even
    // inside a tick, and the first check below would then fail.
    facts.record (file);
    file.deleteFile();

    {
        const ScopedTickDepth tick;
        EXPECT_TRUE (facts.get (file).exists);
    }
    // Two passes are awaited because one may already have been under way, and have read the file,
    // before the deletion. The second one starts after it.
    ASSERT_TRUE (waitForPasses (facts, 2));
    {
        const ScopedTickDepth tick;
        EXPECT_FALSE (facts.get (file).exists);
    }
}

TEST_F (FileFactsTest, ACachedAnswerDoesNotWaitForASlowDrive)
{
    // The drive answers the test thread at once but holds the refresh thread until released.
    std::mutex mutex;
    // Serves both directions: the refresh thread announces that it has reached the drive, and the
    // test announces that the drive is awake.
    std::condition_variable changed;
    bool driveAwake = true;
    bool refreshWaiting = false;
    std::string refreshThread;
    const auto testThread = std::this_thread::get_id();

    // The first option replaces the disk read and the second, left empty here, the clock. The
    // cache is declared after the mutex, condition and flags that its reader captures, so it is
    // destroyed before them.
    FileFacts facts (FileFacts::Options{[&] (const juce::File&)
                                        {
                                            if (std::this_thread::get_id() != testThread)
                                            {
                                                std::unique_lock lock (mutex);
                                                refreshThread = currentThreadName();
                                                refreshWaiting = true;
                                                changed.notify_all();
                                                // Waiting releases the mutex, which lets the test
                                                // thread take it to see refreshWaiting and later to
                                                // set driveAwake. The predicate guards against
                                                // wake-ups without a release.
                                                changed.wait (lock, [&] { return driveAwake; });
                                            }
                                            return Facts{true, false, 1234, 56};
                                        },
                                        {}});

    const juce::File file ("/media/sleepy/kit.json");
    {
        // The drive is put to sleep before the path is recorded, so the first background read of
        // it is already held.
        const std::lock_guard lock (mutex);
        driveAwake = false;
    }
    facts.record (file);
    {
        std::unique_lock lock (mutex);
        // The 20 seconds only bound a failure; normally the wait ends as soon as the refresh
        // thread enters the reader.
        ASSERT_TRUE (changed.wait_for (lock, std::chrono::seconds (20), [&] { return refreshWaiting; }));
    }

    {
        // The refresh thread is now stuck inside its read, so an answer here shows that a cached
        // get does not wait for a running pass.
        const ScopedTickDepth tick;
        EXPECT_EQ (facts.get (file), (Facts{true, false, 1234, 56}));
    }
    // Read without the mutex: the name was written before refreshWaiting was seen under it, and
    // the refresh thread is still held in the reader.
    EXPECT_EQ (refreshThread, "File facts");

    {
        // The drive must be released before the cache goes out of scope, or its refresh thread
        // would still be waiting in the reader.
        const std::lock_guard lock (mutex);
        driveAwake = true;
    }
    changed.notify_all();
}

TEST_F (FileFactsTest, ForgetMarksOnlyCachedPathsAsMissing)
{
    FileFacts facts;
    const auto cached = write ("cached.txt", "x");
    const auto uncached = write ("uncached.txt", "y");
    facts.record (cached);

    facts.forget (cached);
    facts.forget (uncached);
    // Forgetting a cached path keeps its entry and turns it into a missing one, while forgetting
    // an uncached path adds no entry, so one remains.
    EXPECT_EQ (facts.cachedCount(), 1u);

    const ScopedTickDepth tick;
    // The file is still on the disk, so empty facts can only come from the cached entry.
    EXPECT_EQ (facts.get (cached), Facts{});
    EXPECT_TRUE (facts.get (uncached).exists); // not cached: read from the disk even in a tick
}

TEST_F (FileFactsTest, PathsUnusedForThirtySecondsAreDropped)
{
    std::atomic<std::uint32_t> clock{0xffff0000u}; // close to wrapping, as the counter may
    // The reader is left empty and the clock replaced, so real files age by moving a counter
    // instead of by waiting.
    FileFacts facts (FileFacts::Options{{}, [&] { return clock.load(); }});
    const auto old = write ("old.txt", "1");
    const auto recent = write ("recent.txt", "2");

    facts.record (old);
    clock += 1;
    facts.record (recent);
    // Recording stamps the time of use. With old recorded at c and recent at c + 1, the clock now
    // reads c + 30001: old is past the limit and goes, while recent is exactly on it and stays.
    clock += FileFacts::keepUnusedMs; // old: 30001 ms unused, recent: exactly 30000

    ASSERT_TRUE (waitForPasses (facts, 2));
    EXPECT_EQ (facts.cachedCount(), 1u);

    // The dropped path is read from the disk at its next query, even inside a tick.
    old.replaceWithText ("changed");
    const ScopedTickDepth tick;
    EXPECT_EQ (facts.get (old).size, 7);
}

TEST_F (FileFactsTest, TheSharedCacheStopsWithItsLastHolder)
{
    const auto file = write ("a.txt", "abc");
    // A weak pointer lets the test watch the cache without becoming one of its holders.
    std::weak_ptr<FileFacts> watched;
    {
        auto first = FileFacts::instance();
        auto second = FileFacts::instance();
        EXPECT_EQ (first, second);
        watched = first;

        first->record (file);
        EXPECT_TRUE (first->isRefreshing());
        // The static lookup takes a path as text and returns only the modification stamp, the same
        // value that a direct disk read gives.
        EXPECT_EQ (FileFacts::of (file.getFullPathName().toStdString()),
                   FileFacts::readFromDisk (file).modified);
    }
    // Both holders left with the scope, so this also shows that instance() keeps no owning pointer
    // of its own.
    EXPECT_TRUE (watched.expired());

    // Without a holder the stamp still comes from the disk, and no cache is left behind.
    EXPECT_EQ (FileFacts::of (file.getFullPathName().toStdString()), FileFacts::readFromDisk (file).modified);
    // A path that does not exist and one that is not absolute both give 0 as their stamp.
    EXPECT_EQ (FileFacts::of (env.root().getChildFile ("missing").getFullPathName().toStdString()), 0);
    EXPECT_EQ (FileFacts::of ("relative/path"), 0);
}

// Paced by instruments' ticks: the answers are read on the rest clock only while every pacer
// rests, a change on the disk still shows within that clock, and a pacer that wakes has the
// answers read again at once.
TEST_F (FileFactsTest, WhileEveryPacerRestsTheAnswersAreReadOnTheRestClockAndAWakeReadsThemAtOnce)
{
    // Guards the pretend disk, which the test thread changes while the refresh thread reads it.
    std::mutex diskMutex;
    Facts disk{true, false, 1000, 10};
    auto facts = std::make_shared<FileFacts> (FileFacts::Options{[&] (const juce::File&)
                                                                 {
                                                                     const std::lock_guard lock (diskMutex);
                                                                     return disk;
                                                                 },
                                                                 {}});
    const juce::File file ("/kits/Kit.hkit");
    facts->record (file);
    // Asks inside a tick so that the answer comes from the cache. Outside one, get would read the
    // disk itself and show a change before any pass had found it.
    const auto cached = [&]
    {
        const ScopedTickDepth tick;
        return facts->get (file);
    };
    const auto passesOver = [&] (int ms)
    {
        const auto before = facts->refreshPasses();
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        return facts->refreshPasses() - before;
    };

    struct Case
    {
        const char* what;
        std::vector<bool> pacersResting;
        bool atRest;
    };
    // Rest needs at least one pacer and no busy one: an empty set counts as busy, and one busy
    // pacer outweighs a resting one.
    const Case cases[] = {
        {"no pacer", {}, false},
        {"one pacer, busy", {false}, false},
        {"one pacer, resting", {true}, true},
        {"two pacers, one resting", {true, false}, false},
        {"two pacers, both resting", {true, true}, true},
    };
    for (const auto& c : cases)
    {
        // The pacers live for one case only, so the next case starts without them.
        std::vector<std::unique_ptr<FileFacts::Pacer>> pacers;
        for (const bool resting : c.pacersResting)
            pacers.emplace_back (std::make_unique<FileFacts::Pacer> (facts))->rest (resting);
        EXPECT_EQ (facts->refreshesAtRest(), c.atRest) << c.what;
        ASSERT_TRUE (waitForPasses (*facts, 1)) << c.what;
        // Counting starts just after a pass. In 1200 ms a pass each second gives one or two, and
        // four a second give about four, so the bounds of 2 and 3 separate the rates with some
        // slack.
        const auto passes = passesOver (1200);
        if (c.atRest)
            EXPECT_LE (passes, 2u) << c.what << ": one pass a second";
        else
            EXPECT_GE (passes, 3u) << c.what << ": four passes a second";
    }

    FileFacts::Pacer pacer (facts);
    pacer.rest (true);
    const auto setDisk = [&] (std::int64_t modified)
    {
        const std::lock_guard lock (diskMutex);
        disk.modified = modified;
    };
    // At rest a change is seen within the rest clock.
    ASSERT_TRUE (waitForPasses (*facts, 1));
    setDisk (2000);
    const auto changedAt = std::chrono::steady_clock::now();
    while (cached().modified != 2000 &&
           std::chrono::steady_clock::now() - changedAt < std::chrono::seconds (5))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (cached().modified, 2000);
    // The change may come right after a pass, so it can take a whole rest interval to show; the
    // extra 250 ms allow for scheduling and polling.
    EXPECT_LT (std::chrono::steady_clock::now() - changedAt,
               std::chrono::milliseconds (FileFacts::restRefreshMs + 250));

    // Right after a pass at rest the next is a second away; what ends the rest (the pacer waking,
    // or a busy one coming, as an instrument opens beside a resting one) brings it at once.
    std::unique_ptr<FileFacts::Pacer> joined;
    struct End
    {
        const char* what;
        std::function<void()> make;
    };
    // The second entry never calls rest on its new pacer: a pacer counts as busy from its
    // creation.
    const End ends[] = {
        {"the pacer wakes", [&] { pacer.rest (false); }},
        {"a busy pacer comes", [&] { joined = std::make_unique<FileFacts::Pacer> (facts); }},
    };
    // Each round writes a stamp not used before, 3001 and then 3002, so an answer left from an
    // earlier round cannot pass for the new one.
    std::int64_t modified = 3000;
    for (const auto& end : ends)
    {
        // Undoes whatever ended the previous rest: a busy pacer that joined is dropped, and the
        // first pacer is put back to rest.
        joined.reset();
        pacer.rest (true);
        ASSERT_TRUE (facts->refreshesAtRest()) << end.what;
        ASSERT_TRUE (waitForPasses (*facts, 1)) << end.what;
        setDisk (++modified);
        const auto endedAt = std::chrono::steady_clock::now();
        end.make();
        while (cached().modified != modified &&
               std::chrono::steady_clock::now() - endedAt < std::chrono::seconds (5))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (cached().modified, modified) << end.what;
        // The limit of 150 ms is shorter than even the busy interval of about 250 ms, so merely
        // switching to the faster clock would not reliably meet it; the wake itself has to start a
        // pass.
        EXPECT_LT (std::chrono::steady_clock::now() - endedAt, std::chrono::milliseconds (150))
            << end.what << ": the rest clock's next pass was " << FileFacts::restRefreshMs << " ms away";
        EXPECT_FALSE (facts->refreshesAtRest()) << end.what;
    }
}

// A memo worked out from cached facts is kept while the change count stands still: it must move
// at every event after which an answer may differ, and stand still while none does.
TEST_F (FileFactsTest, TheChangeCountMovesExactlyWhenACachedAnswerMayDiffer)
{
    std::mutex diskMutex;
    Facts disk{true, false, 1000, 10};
    std::atomic<std::uint32_t> clock{5};
    FileFacts facts (FileFacts::Options{[&] (const juce::File&)
                                        {
                                            const std::lock_guard lock (diskMutex);
                                            return disk;
                                        },
                                        [&] { return clock.load(); }});
    const juce::File file ("/kits/Kit.hkit");
    const auto setDisk = [&] (Facts next)
    {
        const std::lock_guard lock (diskMutex);
        disk = next;
    };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The steps run in order on one cache and build on each other: the forget finds the path
    // missing because the step before recorded it as deleted, and the last step drops that same
    // entry.
    const Step steps[] = {
        {"a path enters the cache", [&] { facts.record (file); }, true},
        {"the same facts recorded again", [&] { facts.record (file); }, false},
        {"a cached answer given in a tick",
         [&]
         {
             const ScopedTickDepth tick;
             facts.get (file);
         },
         false},
        {"a refresh pass finding the same facts", [&] { ASSERT_TRUE (waitForPasses (facts, 2)); }, false},
        {"a refresh pass finding the file changed",
         [&]
         {
             setDisk ({true, false, 2000, 20});
             ASSERT_TRUE (waitForPasses (facts, 2));
         },
         true},
        {"a record finding the file deleted",
         [&]
         {
             setDisk ({});
             facts.record (file);
         },
         true},
        {"a forget of a path already missing", [&] { facts.forget (file); }, false},
        {"an unused path dropped",
         [&]
         {
             // One millisecond past the limit, since an entry unused for exactly keepUnusedMs is
             // kept.
             clock += FileFacts::keepUnusedMs + 1;
             ASSERT_TRUE (waitForPasses (facts, 2));
         },
         true},
    };
    for (const auto& step : steps)
    {
        const auto before = FileFacts::changes();
        step.act();
        // Only whether the count moved is compared, not by how much, so one event may raise it
        // more than once.
        EXPECT_EQ (FileFacts::changes() != before, step.moves) << step.what;
    }

    // The last step dropped the path and left the pretend disk empty. It is recorded again and
    // then given real facts, so that the forget below changes an answer from present to missing.
    facts.record (file);
    setDisk ({true, false, 3000, 30});
    facts.record (file);
    const auto beforeForget = FileFacts::changes();
    facts.forget (file);
    EXPECT_NE (FileFacts::changes(), beforeForget) << "a forget of a cached file";

    // The count is static and so shared by all caches: a memo cannot tell which cache it came
    // from, and one that comes and goes must move the count too.
    const auto beforeNew = FileFacts::changes();
    {
        FileFacts other;
    }
    EXPECT_NE (FileFacts::changes(), beforeNew) << "a cache made and ended";
}
} // namespace halvek::drums
