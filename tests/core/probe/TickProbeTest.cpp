// The tick probe on a simulated clock: a stalled message loop, a hanging editor tick, late and
// slow ticks, a disarmed probe, and the numbering of probes.
#include "core/probe/TickProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace halvek::drums
{
namespace
{
// The messages of the log's lines, without their times.
juce::StringArray messages (DiagLog& log)
{
    juce::StringArray result;
    for (const auto& line : log.lines())
        result.add (line.fromFirstOccurrenceOf ("  ", false, false));
    return result;
}

juce::StringArray linesOf (std::initializer_list<juce::String> lines)
{
    juce::StringArray result;
    for (const auto& l : lines)
        result.add (l);
    return result;
}

class TickProbeTest : public test::IsolatedTest
{
protected:
    // Blocks the calling (message) thread, as a stall would, until the probe thread has made
    // `count` more passes. The thread sleeps until a report could be due by the probe's clock,
    // which these tests move by hand: each poll wakes it to look at the clock again.
    bool waitForPasses (std::uint64_t count)
    {
        const auto target = probe.passes.load() + count;
        for (int i = 0; i < 2000 && probe.passes.load() < target; ++i)
        {
            probe.notify();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return probe.passes.load() >= target;
    }

    // Waits, without waking the thread, until it sleeps until `time` (up to `limitMs`).
    bool sleepsUntil (double time, int limitMs)
    {
        for (int i = 0; i < limitMs / 10 && probe.nextCheck.load() != time; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return probe.nextCheck.load() == time;
    }

    std::atomic<double> clock{100000.0};
    DiagLog log;
    TickProbe probe{log, [this] { return clock.load(); }};
};
} // namespace

TEST_F (TickProbeTest, AStalledMessageLoopIsReportedOnceAndItsAnswerMeasured)
{
    probe.editorOpened ("standalone");
    probe.lastProcessorTick = 99000.0;

    // The message thread stops: no editor tick for 1.6 s.
    clock = 101600.0;
    ASSERT_TRUE (waitForPasses (2));
    EXPECT_EQ (probe.pingSent.load(), 101600.0);

    // Still blocked 2.1 s after the ping was sent.
    clock = 103700.0;
    ASSERT_TRUE (waitForPasses (3)); // further passes add nothing: one line per stall

    // The loop is free again and answers the ping.
    clock = 104100.0;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return probe.pingSent.load() == 0.0; }));

    const auto tag = "[" + juce::String (probe.instance) + "] ";
    EXPECT_EQ (messages (log), linesOf ({
                                   tag + "editor opened: standalone",
                                   tag + "editor ticks stopped 1600 ms ago, processor ticks 2600 ms ago",
                                   tag + "message loop has not answered for 2100 ms",
                                   tag + "message loop answered in 2500 ms",
                               }));
}

TEST_F (TickProbeTest, AHangingEditorTickGivesOneBusyLineAndOneSlowTickLine)
{
    probe.editorOpened ("standalone");
    clock = 100010.0;
    const auto start = probe.editorTickBegins (true);

    clock = 103010.0;
    ASSERT_TRUE (waitForPasses (3));
    probe.editorTickEnded (start);
    clock = 103020.0;
    ASSERT_TRUE (waitForPasses (2)); // the tick ended in time: nothing stopped

    const auto tag = "[" + juce::String (probe.instance) + "] ";
    EXPECT_EQ (messages (log), linesOf ({
                                   tag + "editor opened: standalone",
                                   tag + "editor first tick 10 ms after opening",
                                   tag + "editor tick busy for 3000 ms",
                                   tag + "editor tick took 3000 ms",
                               }));
    EXPECT_FALSE (probe.editorStallReported.load());
}

TEST_F (TickProbeTest, AClosedEditorIsNotWatched)
{
    probe.editorOpened ("standalone");
    probe.editorClosed();
    clock = 110000.0;
    ASSERT_TRUE (waitForPasses (3));

    EXPECT_TRUE (probe.isThreadRunning());
    EXPECT_EQ (messages (log).size(), 1);
    EXPECT_EQ (probe.pingSent.load(), 0.0);
}

TEST_F (TickProbeTest, LateAndSlowTicksAreLoggedWhileArmed)
{
    struct Case
    {
        bool armed;
        double previousEnd, start, end;
        juce::StringArray lines;
    };
    const auto tag = "[" + juce::String (probe.instance) + "] ";
    const Case cases[] = {
        {true, 0, 1000, 1100, {}}, // the first tick has nothing to be late against
        {true, 1000, 1500, 1700, {}},
        {true, 1000, 1501, 1702,
         linesOf ({tag + "processor ticks resumed after 501 ms", tag + "processor tick took 201 ms"})},
        {false, 1000, 5000, 6000, {}},
    };
    for (const auto& c : cases)
    {
        probe.armed = c.armed;
        probe.lastProcessorTick = c.previousEnd;
        const auto before = messages (log).size();
        probe.processorTickEnded (c.start, c.end);

        auto added = messages (log);
        added.removeRange (0, before);
        EXPECT_EQ (added, c.lines) << c.start;
        EXPECT_EQ (probe.lastProcessorTick.load(), c.end);
    }
}

// A step of a pace table: the pace set before a tick, the gap to it, and whether it is logged late.
struct PaceStep
{
    double pacedTo; // 0: the pace stays
    double gap;     // since the previous tick's end
    bool logged;
};

TEST_F (TickProbeTest, AProcessorTickLateForItsPaceIsLoggedAndASlowPaceIsNoStall)
{
    const PaceStep steps[] = {
        {500, 800, false}, // slowed after the last tick: the gap may take the slow period
        {0, 900, false},   {0, 901, true},
        {100, 600, false}, // woken during a slow period: the gap that spans the change
        {0, 500, false},   {0, 501, true},
    };
    probe.armed = true;
    double end = 1000;
    probe.processorTickEnded (end, end);
    for (const auto& step : steps)
    {
        if (step.pacedTo > 0)
            probe.processorPaced (step.pacedTo);
        const auto before = messages (log).size();
        end += step.gap;
        probe.processorTickEnded (end, end);
        EXPECT_EQ (messages (log).size() - before, step.logged ? 1 : 0) << "a gap of " << step.gap << " ms";
    }
}

// A hidden editor slowed at rest ticks once a second: its gaps are logged only when late for that
// pace, the gap that spans a change of pace may take the longer period, and back at a quick pace
// the old limits hold again.
TEST_F (TickProbeTest, AnEditorTickLateForItsPaceIsLoggedAndASlowPaceIsNoStall)
{
    const PaceStep steps[] = {
        {1000, 1400, false}, // slowed after the last tick: the gap may take the slow period
        {0, 1400, false},    {0, 1401, true},
        {250, 1300, false}, // woken during a slow period: the gap that spans the change
        {0, 500, false},     {0, 501, true},
    };
    probe.editorOpened ("hidden");
    double end = clock.load();
    probe.editorTickEnded (probe.editorTickBegins (false));
    for (const auto& step : steps)
    {
        if (step.pacedTo > 0)
            probe.editorPaced (step.pacedTo);
        const auto before = messages (log).size();
        end += step.gap;
        clock = end;
        probe.editorTickEnded (probe.editorTickBegins (false));
        EXPECT_EQ (messages (log).size() - before, step.logged ? 1 : 0) << "a gap of " << step.gap << " ms";
    }

    // Stopped ticks: at the slow pace a gap of two seconds is no stall, one late for it is.
    const auto stoppedLines = [&]
    {
        const auto lines = messages (log);
        return std::count_if (lines.begin(), lines.end(),
                              [] (const juce::String& l) { return l.contains ("editor ticks stopped"); });
    };
    struct Stall
    {
        double pace, gap;
        bool stopped;
    };
    const Stall stalls[] = {{1000, 2400, false}, {1000, 2401, true}, {16, 1500, false}, {16, 1501, true}};
    for (const auto& stall : stalls)
    {
        probe.editorPaced (stall.pace);
        probe.editorTickEnded (probe.editorTickBegins (false));
        end = clock.load();
        const auto before = stoppedLines();
        clock = end + stall.gap;
        ASSERT_TRUE (waitForPasses (2));
        EXPECT_EQ (stoppedLines() - before, stall.stopped ? 1 : 0)
            << stall.gap << " ms without a tick at " << stall.pace << " ms a tick";
        clock = end + stall.gap + 1; // the answer to the stall's ping is not waited for
        probe.editorTickEnded (probe.editorTickBegins (false));
    }
}

TEST_F (TickProbeTest, EditorTicksLogResumptionAndStateChanges)
{
    probe.editorOpened ("plug-in");
    probe.lastProcessorTick = 100200.0;
    clock = 100050.0;
    probe.editorTickEnded (probe.editorTickBegins (true));

    clock = 100700.0; // 650 ms after the last editor tick ended
    const auto start = probe.editorTickBegins (false);
    probe.editorState ("kit TeskGrande");
    probe.editorState ("kit TeskGrande");
    probe.editorTickEnded (start);

    const auto tag = "[" + juce::String (probe.instance) + "] ";
    EXPECT_EQ (messages (log),
               linesOf ({
                   tag + "editor opened: plug-in",
                   tag + "editor first tick 50 ms after opening",
                   tag + "editor ticks resumed after 650 ms (showing 0, processor ticked 500 ms ago)",
                   tag + "state: kit TeskGrande",
               }));
    EXPECT_EQ (probe.editorTicks, 2);
    EXPECT_EQ (probe.lastEditorTick.load(), 100700.0);
}

// A hidden editor at rest ticks seldom: the thread sleeps until a stall could be due instead of
// looking four times a second, and a tick that then hangs brings its report's time nearer.
TEST_F (TickProbeTest, TheThreadSleepsUntilAStallCouldBeDueAndAHangingTickWakesItSooner)
{
    probe.editorOpened ("hidden");
    probe.editorPaced (5000);
    probe.editorTickEnded (probe.editorTickBegins (false));
    // Ticks stopped for longer than the slow pace allows: 1500 ms + 5000 - 100 ms after the last.
    ASSERT_TRUE (sleepsUntil (106400.0, 3000));
    const auto passes = probe.passes.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    EXPECT_EQ (probe.passes.load(), passes);

    clock = 100250.0;
    probe.editorTickBegins (false);
    EXPECT_TRUE (sleepsUntil (101750.0, 3000)); // busy for 1.5 s, long before the slow limit

    // Nothing pokes the thread now: it wakes by itself when the tick has been busy too long.
    clock = 101760.0;
    const auto tag = "[" + juce::String (probe.instance) + "] ";
    const auto busy = [&] { return messages (log).contains (tag + "editor tick busy for 1510 ms"); };
    for (int i = 0; i < 500 && !busy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (busy());
}

// With every stall reported nothing can be due, and the thread sleeps until a tick ends.
TEST_F (TickProbeTest, AfterAReportedStallTheNextTickWakesTheSleepingThread)
{
    probe.editorOpened ("standalone");
    clock = 101600.0;
    ASSERT_TRUE (waitForPasses (1)); // ticks stopped: reported, and a ping sent
    clock = 103700.0;
    ASSERT_TRUE (waitForPasses (1)); // the ping unanswered: reported
    ASSERT_TRUE (sleepsUntil (std::numeric_limits<double>::infinity(), 3000));

    // The tick's start may wake the thread too; nothing is due until the tick ends.
    clock = 103800.0;
    const auto passes = probe.passes.load();
    const auto start = probe.editorTickBegins (true);
    for (int i = 0; i < 100 && probe.passes.load() == passes; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (sleepsUntil (std::numeric_limits<double>::infinity(), 3000));
    probe.editorTickEnded (start);
    EXPECT_TRUE (sleepsUntil (105300.0, 3000));
}

// A closed editor is not watched: the thread sleeps until one opens again.
TEST_F (TickProbeTest, WithNoEditorOpenTheThreadSleepsUntilOneOpens)
{
    probe.editorOpened ("standalone");
    probe.editorClosed();
    probe.notify();
    ASSERT_TRUE (sleepsUntil (std::numeric_limits<double>::infinity(), 3000));
    clock = 100100.0;
    probe.editorOpened ("standalone");
    EXPECT_TRUE (sleepsUntil (101600.0, 3000));
}

TEST (TickProbeNumbers, TheFirstProbeOfTheProcessIsOneTheSecondTwo)
{
    // Under ctest each test runs in a process of its own, and these are its first two probes.
    DiagLog log;
    TickProbe first (log), second (log);
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1)
    {
        EXPECT_EQ (first.instance, 1);
    }
    EXPECT_EQ (second.instance, first.instance + 1);
}

TEST (TickProbeLife, APingQueuedWhenTheProbeGoesDoesNothing)
{
    DiagLog log;
    {
        TickProbe probe (log);
        probe.ping (probe.now());
    }
    test::runMessageLoopFor (std::chrono::milliseconds (20));
    EXPECT_TRUE (log.lines().empty());
}
} // namespace halvek::drums
