// The notice centre: queueing and dedup, the full queue, presentation order, the three once-modes
// and the message box for severe notices when no editor presents them.
#include "core/notices/MessageCenter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvek
{
namespace
{
// Drives a MessageCenter through reporting, queueing and presentation, with callbacks that record
// what would reach the user. Notices go in through report; processQueue, or the message loop on
// its own, then offers them to the presenter or, when there is none and the notice is severe, to
// the alert box. The fixture collects the keys each of those two callbacks received, so tests
// compare order and count by key alone. The callbacks hold references to the fixture, so a centre
// must not outlive it; each test keeps its centres as locals.
Notice notice (juce::String key, int severity = 1, int onceMode = 0)
{
    return Notice { severity, key, "Title " + key, "Message " + key, onceMode };
}

// Keeps the order of the input, so comparing the result checks queue order as well as content.
juce::StringArray keysOf (const std::vector<Notice>& notices)
{
    juce::StringArray keys;
    for (const auto& n : notices)
        keys.add (n.key);
    return keys;
}

class MessageCenterTest : public test::IsolatedTest
{
protected:
    // The same path on every call, so two centres given it within one test share one file.
    juce::File noticesFile() const { return env.configHome().getChildFile ("Halvek/Kiru Vazez/notices.xml"); }

    // A centre whose severe notices go to a quiet box that only counts.
    std::unique_ptr<MessageCenter> makeCenter (juce::File file)
    {
        auto centre = std::make_unique<MessageCenter> (std::move (file));
        // Unlike the presenter below, this callback does not call markShown. The severe-notice
        // test still expects a second report to be dropped, so the centre itself has to record the
        // notice once the box returns true.
        centre->alertBox = [this] (const Notice& n)
        {
            alerts.add (n.key);
            return true;
        };
        return centre;
    }

    // A presenter that shows everything, as the editor's does.
    void present (MessageCenter& centre)
    {
        // The presenter records the notice through markShown itself, then returns true, which lets
        // the notice leave the queue. The centre is captured by reference, which holds because the
        // centre owns this callback.
        centre.presenter = [this, &centre] (const Notice& n)
        {
            presented.add (n.key);
            centre.markShown (n);
            return true;
        };
    }

    juce::StringArray alerts;
    juce::StringArray presented;
};
} // namespace

// Neither processQueue nor the message loop runs here, so the observer has to be called from
// within report, and the queue is seen before anything could take from it.
TEST_F (MessageCenterTest, ARepeatedKeyIsQueuedOnceButObservedEveryTime)
{
    auto centre = makeCenter ({});
    int observed = 0;
    centre->observer = [&] (const Notice&) { ++observed; };

    centre->report (notice ("kit-missing"));
    centre->report (notice ("kit-missing"));

    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("kit-missing"));
    EXPECT_EQ (observed, 2);
}

// The queue holds 32 notices. With k0 to k31 at severity 1, the new one pushes out k0, leaving k1
// to new. With all 32 at severity 3 there is no ordinary notice to give up, so the new one is
// dropped and k0 to k31 stay.
TEST_F (MessageCenterTest, AFullQueuePushesOutTheOldestOrdinaryNoticeOrDropsTheNewOne)
{
    struct Case
    {
        int queuedSeverity;
        juce::String first, last;
    };
    for (const auto& [queuedSeverity, first, last] :
         { Case { 1, "k1", "new" }, Case { 3, "k0", "k31" } })
    {
        auto centre = makeCenter ({});
        for (int i = 0; i < 32; ++i)
            centre->report (notice ("k" + juce::String (i), queuedSeverity));
        centre->report (notice ("new", 1));

        const auto queued = keysOf (centre->queued());
        ASSERT_EQ (queued.size(), 32) << queuedSeverity;
        EXPECT_EQ (queued[0], first) << queuedSeverity;
        EXPECT_EQ (queued[31], last) << queuedSeverity;
    }
}

TEST_F (MessageCenterTest, WithoutAPresenterOrdinaryNoticesWait)
{
    auto centre = makeCenter ({});
    centre->report (notice ("groove-load", 1));
    centre->report (notice ("map-silent", 2));
    for (int i = 0; i < 3; ++i)
        centre->processQueue();
    // Gives any call that report posted to the message loop a chance to run as well, so waiting is
    // checked on both paths.
    test::runMessageLoopFor (std::chrono::milliseconds (20));

    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("groove-load", "map-silent"));
    EXPECT_TRUE (alerts.isEmpty());

    // The presenter installed later takes what waited.
    present (*centre);
    centre->processQueue();
    EXPECT_EQ (presented, juce::StringArray ("map-silent", "groove-load"));
    EXPECT_TRUE (centre->queued().empty());
}

TEST_F (MessageCenterTest, WithoutAPresenterASevereNoticeOpensTheBoxOnce)
{
    auto centre = makeCenter ({});
    centre->report (notice ("disk-full", 3, 2));
    centre->report (notice ("kit-load", 1));
    // Nothing calls processQueue before this point: the report alone must lead to the box through
    // the message loop.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return alerts.size() == 1; }));

    EXPECT_EQ (alerts, juce::StringArray ("disk-full"));
    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("kit-load"));

    // Marked shown: once per process, so a second report is dropped when processed.
    centre->report (notice ("disk-full", 3, 2));
    centre->processQueue();
    EXPECT_EQ (alerts.size(), 1);
    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("kit-load"));
}

TEST_F (MessageCenterTest, SuppressedAlertsLeaveTheSevereNoticeQueued)
{
    auto centre = makeCenter ({});
    centre->suppressAlerts = [] { return true; };
    centre->report (notice ("disk-full", 3));
    centre->processQueue();

    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("disk-full"));
}

// Severity decides first and report order breaks ties: b (3), d (2), then a and c, both 1, in the
// order they were reported.
TEST_F (MessageCenterTest, ThePresenterGetsTheMostSevereFirstInReportOrder)
{
    auto centre = makeCenter ({});
    present (*centre);
    centre->report (notice ("a", 1));
    centre->report (notice ("b", 3));
    centre->report (notice ("c", 1));
    centre->report (notice ("d", 2));
    centre->processQueue();

    EXPECT_EQ (presented, juce::StringArray ("b", "d", "a", "c"));
}

TEST_F (MessageCenterTest, APresenterThatDeclinesLeavesTheNoticeQueued)
{
    auto centre = makeCenter ({});
    // Captured by reference, so the same presenter first declines and later accepts without being
    // installed again.
    bool accept = false;
    centre->presenter = [&] (const Notice& n)
    {
        if (accept)
            presented.add (n.key);
        return accept;
    };
    centre->report (notice ("preset-load"));
    centre->processQueue();
    EXPECT_EQ (keysOf (centre->queued()), juce::StringArray ("preset-load"));

    accept = true;
    centre->processQueue();
    EXPECT_EQ (presented, juce::StringArray ("preset-load"));
    EXPECT_TRUE (centre->queued().empty());
}

// Mode 0 shows on every report, mode 1 once per centre, and modes 2 and 3 once for both centres
// together. Within one process the last two give the same counts; the tests below that write or
// delete the file are the ones that pin down mode 3.
TEST_F (MessageCenterTest, OnceModesDecideWhereANoticeIsShownAgain)
{
    struct Case
    {
        int onceMode;
        int timesInFirstCentre, timesInSecondCentre;
    };
    for (const auto& c : { Case { 0, 2, 1 }, Case { 1, 1, 1 }, Case { 2, 1, 0 }, Case { 3, 1, 0 } })
    {
        const auto onceMode = c.onceMode;
        // A key of its own for each mode, so that what one case leaves remembered cannot suppress
        // the notice of the next.
        const auto key = "once-" + juce::String (onceMode);
        auto countIn = [&] (MessageCenter& centre, int reports)
        {
            presented.clear();
            present (centre);
            for (int i = 0; i < reports; ++i)
            {
                centre.report (notice (key, 1, onceMode));
                centre.processQueue();
            }
            return presented.size();
        };

        // Both centres exist before either shows anything, so for modes 2 and 3 the second must
        // learn of the first one's notice after its own construction.
        auto firstCentre = makeCenter (noticesFile());
        auto secondCentre = makeCenter (noticesFile());
        EXPECT_EQ (countIn (*firstCentre, 2), c.timesInFirstCentre) << "once-mode " << onceMode;
        EXPECT_EQ (countIn (*secondCentre, 1), c.timesInSecondCentre) << "once-mode " << onceMode;
    }
}

TEST_F (MessageCenterTest, AKeyInTheNoticesFileIsNotShownByANewProcess)
{
    // This test runs in a process of its own: the key can only come from the file, under any
    // element name.
    noticesFile().getParentDirectory().createDirectory();
    noticesFile().replaceWithText ("<HALVEK_NOTICES><OTHER key=\"welcome\"/></HALVEK_NOTICES>");

    auto centre = makeCenter (noticesFile());
    present (*centre);
    centre->report (notice ("welcome", 1, 3));
    // A control key that is not in the file: without it, an empty result could also mean that
    // nothing is presented at all.
    centre->report (notice ("news", 1, 3));
    centre->processQueue();

    EXPECT_EQ (presented, juce::StringArray ("news"));
}

TEST_F (MessageCenterTest, DeletingTheNoticesFileShowsOnceEverNoticesAgain)
{
    auto centre = makeCenter (noticesFile());
    present (*centre);
    centre->report (notice ("welcome", 1, 3));
    centre->processQueue();
    // The file has to exist here, or deleting it below would prove nothing about where the key is
    // remembered.
    ASSERT_TRUE (noticesFile().existsAsFile());

    centre->report (notice ("welcome", 1, 3));
    centre->processQueue();
    EXPECT_EQ (presented.size(), 1);

    noticesFile().deleteFile();
    centre->report (notice ("welcome", 1, 3));
    centre->processQueue();
    EXPECT_EQ (presented.size(), 2);
}

// The second centre shows nothing although the two share no file, so the memory that stands in for
// the file belongs to the process and not to one centre.
TEST_F (MessageCenterTest, WithoutANoticesFileOnceEverMeansOncePerProcess)
{
    auto first = makeCenter ({});
    auto second = makeCenter ({});
    for (auto* centre : { first.get(), second.get() })
    {
        present (*centre);
        centre->report (notice ("welcome", 1, 3));
        centre->processQueue();
    }
    EXPECT_EQ (presented, juce::StringArray ("welcome"));
}

TEST_F (MessageCenterTest, APostedCallFindsNothingWhenTheCentreIsGone)
{
    auto centre = makeCenter ({});
    present (*centre);
    centre->report (notice ("kit-load"));
    // The centre goes before the message loop has run, so a call posted by the report is still
    // pending and must cope with its absence.
    centre.reset();
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_TRUE (presented.isEmpty());
}

TEST_F (MessageCenterTest, ReportsFromManyThreadsAreAllObservedAndQueuedOncePerKey)
{
    auto centre = makeCenter ({});
    std::atomic<int> observed { 0 };
    centre->observer = [&] (const Notice&) { ++observed; };

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
                              {
                                  // The four threads make 4 x 200 = 800 reports over 20 distinct
                                  // keys. Twenty stays below the queue's limit of 32, so no key is
                                  // pushed out and the final count is exact.
                                  for (int i = 0; i < 200; ++i)
                                      centre->report (notice ("k" + juce::String (i % 20)));
                              });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (observed.load(), 800);
    EXPECT_EQ (centre->queued().size(), 20u);

    // Installed only after the threads have joined, so the callback is not set while reports are
    // running. The message loop alone then has to drain the queue.
    present (*centre);
    test::runMessageLoopUntil ([&] { return centre->queued().empty(); });
    EXPECT_EQ (presented.size(), 20);
}
} // namespace halvek
