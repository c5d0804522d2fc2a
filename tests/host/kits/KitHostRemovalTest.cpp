// Kit removal under a playing render: the file is deleted only once nothing of the host uses it,
// failures and refusals complete with false, and while a removal is pending no host in the process
// loads or prepares the kit.
#include "core/log/DiagLog.h"
#include "host/kits/KitRemovals.h"
#include "tests/host/kits/KitHostFixture.h"

#include <unistd.h>

#include <future>
#include <optional>
#include <string>

namespace halvek::drums::testing
{
namespace
{
// Sends removal requests to a KitHost and follows each from the process-wide set of kits being
// removed, through the deletion hook, to its completion. remove() clears the stored outcome and
// makes the request, and completed() waits for the answer. The deletion hook runs away from the
// test thread, so tests either hold it back with a promise to look at the pending state, or let it
// record how many kits were alive when the file went. That count is the evidence that a kit was
// freed before its file was deleted.
constexpr double kitHostRemovalRate = sampler::testing::RenderKit::rate;
}

class KitHostRemovalTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        // A file need not be listed here to be removable: gone.json and Sub/x.HKIT are accepted
        // below because they lie under the folder of these entries.
        host->setKitPaths ({{"A", kitA}, {"B", kitB}}); // the kit folder is the test root
        // Unlinks as the real job does, recording how many kits were alive at that moment.
        host->removalDeleter = [this] (const juce::File& file)
        {
            aliveAtDeletion.store ((int)LoadedKit::liveCount());
            // unlink also fails for a file that does not exist, so the success reported for
            // gone.json comes from the host and not from this hook.
            return ::unlink (file.getFullPathName().toRawUTF8()) == 0;
        };
    }

    void remove (const std::string& path)
    {
        // Cleared before the request, because the completion may already run inside
        // requestRemoval; clearing afterwards would wipe out the answer.
        outcome.reset();
        host->requestRemoval (path, [this] (bool deleted) { outcome = deleted; });
    }

    bool completed()
    {
        // The limit has to outlast a deletion that keeps failing, which is tried 41 times before
        // the request completes.
        return pollUntil ([this] { return outcome.has_value(); }, 30.0);
    }

    std::string file (const char* name)
    {
        return env.root().getChildFile (name).getFullPathName().toStdString();
    }

    // Empty while the request is pending, then true for deleted or false for failed or refused.
    std::optional<bool> outcome;
    // Stays at -1 until the deletion hook has run, which tells "nothing was deleted" from "deleted
    // with no kit alive". Atomic because the hook writes it from another thread.
    std::atomic<int> aliveAtDeletion{-1};
};

// The reaper may finish a deletion before the request's own poll reaches its completions, and then
// the request completes inside requestRemoval: the pending state is only observable while the
// deletion is held back, so the first deletion waits for the test's go-ahead.
TEST_F (KitHostRemovalTest, AnUnusedKitIsDeletedAndAGoneFileCountsAsDeleted)
{
    std::promise<void> goAhead;
    // A shared future keeps the lambda copyable, which a plain std::future would not. Once the
    // promise is kept, wait() returns at once, so the same hook also serves the two later removals
    // in this test.
    const auto released = goAhead.get_future().share();
    host->removalDeleter = [this, released] (const juce::File& file)
    {
        released.wait();
        aliveAtDeletion.store ((int)LoadedKit::liveCount());
        return ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    };
    remove (kitB);
    EXPECT_TRUE (isKitBeingRemoved (kitB)) << "listed until the request completes";
    for (int i = 0; i < 5; ++i)
        host->poll();
    EXPECT_FALSE (outcome.has_value()) << "the deletion has not run yet";
    EXPECT_TRUE (isKitBeingRemoved (kitB));
    goAhead.set_value();
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);
    EXPECT_FALSE (juce::File (kitB).exists());
    EXPECT_FALSE (isKitBeingRemoved (kitB)) << "the file leaves the set once completed";

    remove (file ("gone.json"));
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);

    // An entry in an immediate sub-folder, any letter case of the extension.
    const auto nested = env.root().getChildFile ("Sub").getChildFile ("x.HKIT");
    // create() also makes the missing folder Sub.
    ASSERT_TRUE (nested.create().wasOk());
    remove (nested.getFullPathName().toStdString());
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);
    EXPECT_FALSE (nested.exists());
}

// The processor's tick slows while its host rests: a load until it is published, and a removal
// until it has completed, keep the host from resting.
TEST_F (KitHostRemovalTest, TheHostRestsOnlyOnceItsLoadIsPublishedAndItsRemovalCompleted)
{
    EXPECT_TRUE (host->rests()) << "nothing asked for";
    host->load (kitA, kitHostRemovalRate);
    EXPECT_FALSE (host->rests()) << "a load requested";
    ASSERT_TRUE (pollUntil ([this] { return host->rests(); }));
    EXPECT_EQ (host->current()->path, kitA);

    std::promise<void> goAhead;
    const auto released = goAhead.get_future().share();
    host->removalDeleter = [released] (const juce::File& file)
    {
        released.wait();
        return ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    };
    remove (kitB);
    for (int i = 0; i < 5; ++i)
    {
        // Polling alone must not finish the removal: the hook is still blocked in wait(), so the
        // host has to stay awake through all five rounds.
        host->poll();
        EXPECT_FALSE (host->rests()) << "the removal waits for its deletion";
    }
    goAhead.set_value();
    ASSERT_TRUE (completed());
    EXPECT_TRUE (host->rests());
}

TEST_F (KitHostRemovalTest, TheParkedKitIsFreedBeforeItsFileIsDeleted)
{
    host->parking.store (true);
    host->load (kitA, kitHostRemovalRate);
    ASSERT_TRUE (settled());
    host->load (kitB, kitHostRemovalRate);
    ASSERT_TRUE (settled());
    // Kit A is the only kit replaced so far, so whatever is parked here is kit A.
    ASSERT_TRUE (pollUntil ([this] { return host->parkedKit() != nullptr; }));

    remove (kitA);
    EXPECT_EQ (host->parkedKit(), nullptr) << "unparked by the request's own poll";
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);
    // The one kit is B, which is playing; had A still been parked when the hook ran, the count
    // would be 2.
    EXPECT_EQ (aliveAtDeletion.load(), 1) << "only the playing kit was alive when the file went";
    EXPECT_FALSE (juce::File (kitA).exists());
    EXPECT_EQ (host->current()->path, kitB);
    expectRenderClean();
}

TEST_F (KitHostRemovalTest, TheLoadingKitIsDiscardedAndDeletedAfterCollection)
{
    host->load (kitA, kitHostRemovalRate);
    // No wait between the two calls, so the request meets kit A while its load is still
    // uncollected. The file may go only after that load has ended and its kit has been destroyed.
    remove (kitA);
    EXPECT_EQ (host->status.load(), KitHost::noKit) << "the request no longer loads anything";
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);
    EXPECT_EQ (aliveAtDeletion.load(), 0) << "the discarded kit was freed before the deletion";
    EXPECT_TRUE (loads.empty()) << "a discarded load is not reported";
    EXPECT_EQ (host->current(), nullptr);
    EXPECT_FALSE (juce::File (kitA).exists());
    expectRenderClean();
}

TEST_F (KitHostRemovalTest, AFailingDeletionReportsFalseAfterEveryRetry)
{
    std::atomic<int> attempts{0};
    host->removalDeleter = [&attempts] (const juce::File&)
    {
        attempts.fetch_add (1);
        return false;
    };
    remove (kitB);
    ASSERT_TRUE (completed());
    EXPECT_FALSE (*outcome);
    // The first attempt and forty more; the request stays pending through all of them and leaves
    // the set only with the final answer.
    EXPECT_EQ (attempts.load(), 41);
    EXPECT_TRUE (juce::File (kitB).exists());
    EXPECT_FALSE (isKitBeingRemoved (kitB));
}

TEST_F (KitHostRemovalTest, PathsOutsideKitEntriesAreRefusedAtOnce)
{
    const auto folder = env.root().getChildFile ("folder.json");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Creating this file also makes the folder "a", which the ".." case passes through.
    const auto deep = env.root().getChildFile ("a").getChildFile ("b").getChildFile ("deep.json");
    ASSERT_TRUE (deep.create().wasOk());
    const auto text = env.root().getChildFile ("kit.txt");
    ASSERT_TRUE (text.create().wasOk());
    const auto outside = env.root().getParentDirectory().getChildFile ("outside-kit-folder.json");

    // Each path breaks one rule while looking acceptable otherwise. The ".." case leads to
    // kitB.json, which can be removed by its direct path, so it is the spelling that is refused;
    // folder.json has the right extension but is a directory.
    const struct
    {
        const char* name;
        std::string path;
    } cases[] = {
        {"outside the kit folders", outside.getFullPathName().toStdString()},
        {"two folders deep", deep.getFullPathName().toStdString()},
        {"with ..", env.root().getChildFile ("a").getFullPathName().toStdString() + "/../kitB.json"},
        {"another extension", text.getFullPathName().toStdString()},
        {"a folder", folder.getFullPathName().toStdString()},
        {"a relative path", "kitB.json"},
        {"an empty path", ""},
    };
    DiagLog log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        remove (c.path);
        // Checked without completed(): a refusal has to be answered before requestRemoval returns.
        ASSERT_TRUE (outcome.has_value()) << "completed within the request's own poll";
        EXPECT_FALSE (*outcome);
        EXPECT_FALSE (isKitBeingRemoved (c.path));
    }
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.contains ("kit removal refused: " + text.getFullPathName());
    EXPECT_TRUE (logged);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (deep.exists());
    EXPECT_TRUE (text.exists());
    EXPECT_TRUE (juce::File (kitB).exists());
    EXPECT_EQ (aliveAtDeletion.load(), -1) << "nothing was deleted";
}

TEST_F (KitHostRemovalTest, WhilePendingNoOtherHostLoadsOrPreparesTheKit)
{
    host->load (kitA, kitHostRemovalRate);
    ASSERT_TRUE (settled());
    remove (kitA); // waits: kit A plays

    KitPublication otherKits;
    // Has its own publication, so its kits do not replace kit A in the render. The publication is
    // declared first and therefore outlives the host that refers to it.
    KitHost other (otherKits);
    int otherStarts = 0;
    other.startHook = [&otherStarts] (const std::string&)
    {
        ++otherStarts;
        return KitHost::Start{};
    };
    other.parking.store (true);
    // Gives this host a sample rate and a current kit. Without a known rate, prepare would start
    // nothing anyway and the check below would prove nothing about the removal.
    other.load (kitB, kitHostRemovalRate);
    other.waitUntilLoaded();
    ASSERT_NE (otherKits.current(), nullptr);
    const int startsBefore = otherStarts;

    // The two refusals differ: load still runs the start hook and then drops the request, so the
    // status never turns to loading, while prepare stops before the hook.
    other.load (kitA, kitHostRemovalRate);
    EXPECT_EQ (other.status.load(), KitHost::kitLoaded) << "the request was dropped";
    other.prepare (kitA);
    EXPECT_EQ (otherStarts, startsBefore + 1) << "only the load ran the start hook";
    for (int i = 0; i < 20; ++i)
    {
        other.poll();
        host->poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (otherKits.current()->path, kitB);
    EXPECT_EQ (other.parkedKit(), nullptr);
    EXPECT_FALSE (outcome.has_value()) << "the playing kit is still in use";
    EXPECT_TRUE (juce::File (kitA).exists());

    // Playing was the last use of kit A, so letting it go is what allows the waiting deletion to
    // run.
    host->unload();
    ASSERT_TRUE (completed());
    EXPECT_TRUE (*outcome);
    EXPECT_FALSE (juce::File (kitA).exists());
    expectRenderClean();
}
} // namespace halvek::drums::testing
