// The housekeeping tick's pace with the message loop running: it slows once everything it serves
// rests, stays busy while something runs, takes its busy pace again at once when a wake comes
// from the message thread or from any other thread, and the tick probe takes the slow pace for no
// stall. The render wakes it with the first block that plays and leaves it resting through silence.
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/TestDrumProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
using namespace std::chrono_literals;

using ProcessorTickPace = DrumProcessorTest;

bool slowsDown (TestDrumProcessor& processor, std::chrono::milliseconds within = 5s)
{
    return test::runMessageLoopUntil ([&] { return processor.tickPeriodMs() == TickPace::restPeriodMs; },
                                      within);
}

// The time of the next tick's start after a slow tick that has just come, the wake made at once
// after that tick: without the wake the next tick is a whole slow period away.
double msToNextTickAfterWake (TestDrumProcessor& processor, const std::function<void()>& wake)
{
    const double seen = processor.tickStartMs.load();
    if (!test::runMessageLoopUntil ([&] { return processor.tickStartMs.load() != seen; }, 2s))
        return -1.0;
    const double slowTick = processor.tickStartMs.load();
    wake();
    if (!test::runMessageLoopUntil ([&] { return processor.tickStartMs.load() != slowTick; }, 2s))
        return -1.0;
    return processor.tickStartMs.load() - slowTick;
}
} // namespace

TEST_F (ProcessorTickPace, EveryWakeBringsTheNextTickWithinTheBusyPeriod)
{
    struct Case
    {
        const char* what;
        std::function<void (TestDrumProcessor&)> wake;
    };
    const auto toggle = [] (juce::AudioProcessorParameter* parameter)
    { parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.25f : 0.75f); };
    const Case cases[] = {
        {"an internal parameter changed on the message thread",
         [&] (TestDrumProcessor& p) { toggle (p.parameters.output); }},
        {"a host parameter changed on another thread",
         [&] (TestDrumProcessor& p) { std::thread ([&] { toggle (p.parameters.master); }).join(); }},
        {"a line logged on another thread",
         [] (TestDrumProcessor& p) { std::thread ([&] { p.log_.log ("from a loader"); }).join(); }},
        {"the editor showing", [] (TestDrumProcessor& p) { p.editorShows (true); }},
        {"a reload queued",
         [] (TestDrumProcessor& p) { DrumProcessor::queueReload (reloadQueue(), p, "/nowhere/kit.json"); }},
    };
    for (const auto& c : cases)
    {
        TestDrumProcessor processor (testProduct());
        ASSERT_TRUE (slowsDown (processor)) << c.what;
        const double ms = msToNextTickAfterWake (processor, [&] { c.wake (processor); });
        EXPECT_GT (ms, 0.0) << c.what;
        EXPECT_LT (ms, TickPace::busyPeriodMs + 150.0)
            << c.what << ": the slow tick would come after " << TickPace::restPeriodMs << " ms";
        EXPECT_EQ (processor.tickPeriodMs(), TickPace::busyPeriodMs) << c.what;
        DrumProcessor::removeFromReloadQueue (reloadQueue(), processor);
    }
}

TEST_F (ProcessorTickPace, ANoteRenderedAtRestBringsTheNextTickWithinTheBusyPeriodAndSilenceDoesNot)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    ASSERT_TRUE (slowsDown (*processor));
    const auto renderOnAnotherThread = [&] (std::vector<HostEvent> events)
    { std::thread ([&] { run (*processor, 2048, 256, events); }).join(); };

    renderOnAnotherThread ({});
    test::runMessageLoopFor (std::chrono::milliseconds (2 * TickPace::restPeriodMs));
    EXPECT_EQ (processor->tickPeriodMs(), TickPace::restPeriodMs) << "silent blocks leave the tick resting";

    const double ms = msToNextTickAfterWake (
        *processor, [&] { renderOnAnotherThread ({noteOn (0, RenderKit::kickNote, 100)}); });
    EXPECT_GT (ms, 0.0);
    EXPECT_LT (ms, TickPace::busyPeriodMs + 150.0);
    EXPECT_EQ (processor->tickPeriodMs(), TickPace::busyPeriodMs);
}

// Hosts may restore a session on a thread of their own while the message loop ticks: the restore
// wakes the tick without touching the tick's own state from that thread.
TEST_F (ProcessorTickPace, ASessionRestoredOnAnotherThreadWakesTheTick)
{
    TestDrumProcessor processor (testProduct());
    ASSERT_TRUE (slowsDown (processor));
    const double before = processor.tickStartMs.load();
    std::atomic<double> restoredAfterTick{0.0};
    std::thread host (
        [&]
        {
            // Once a tick has come, so that the restore falls between two of them.
            while (processor.tickStartMs.load() == before)
                std::this_thread::sleep_for (1ms);
            restoredAfterTick = processor.tickStartMs.load();
            processor.setStateInformation (nullptr, 0);
        });
    const bool restored = test::runMessageLoopUntil ([&] { return restoredAfterTick.load() > 0.0; }, 2s);
    host.join();
    ASSERT_TRUE (restored);
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return processor.tickStartMs.load() != restoredAfterTick.load(); }, 2s));
    EXPECT_LT (processor.tickStartMs.load() - restoredAfterTick.load(), TickPace::busyPeriodMs + 150.0);
    EXPECT_EQ (processor.tickPeriodMs(), TickPace::busyPeriodMs);
}

// Logs a line on another thread from inside the tick's rest check, on the chosen tick after a
// wake: the tick has read everything else by then and its pace slows right after.
class LogsDuringRestCheck : public TestDrumProcessor
{
public:
    using TestDrumProcessor::TestDrumProcessor;
    int checksLeft = -1;
    double loggedInTickAt = 0.0;

protected:
    bool productRests() override
    {
        if (checksLeft >= 0 && checksLeft-- == 0)
        {
            loggedInTickAt = tickStartMs.load();
            std::thread ([this] { log_.log ("from a loader during the check"); }).join();
        }
        return TestDrumProcessor::productRests();
    }
};

TEST_F (ProcessorTickPace, ALineLoggedOffTheMessageThreadAsThePaceSlowsIsNotLeftForTheSlowTick)
{
    LogsDuringRestCheck processor (testProduct());
    ASSERT_TRUE (slowsDown (processor));
    // A wake, then the ticks that count up to the slowing: the last of them logs.
    processor.wakeTick();
    processor.checksLeft = TickPace::restAfterTicks;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor.loggedInTickAt > 0.0; }, 5s));
    const double logged = processor.loggedInTickAt;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor.tickStartMs.load() != logged; }, 2s));
    EXPECT_LT (processor.tickStartMs.load() - logged, TickPace::busyPeriodMs + 150.0)
        << "the line waited for the slow tick";
}

TEST_F (ProcessorTickPace, ATickStaysBusyWhileSomethingItServesRuns)
{
    struct Case
    {
        const char* what;
        std::function<void (TestDrumProcessor&, bool)> set;
    };
    const Case cases[] = {
        {"the editor showing", [] (TestDrumProcessor& p, bool on) { p.editorShows (on); }},
        {"a learn armed",
         [] (TestDrumProcessor& p, bool on)
         {
             if (on)
                 p.surface.drumMaps.toggleControllerLearn();
             else
                 p.surface.drumMaps.cancelLearn();
         }},
        {"a voice sounding", [] (TestDrumProcessor& p, bool on) { p.voiceCount.store (on ? 1 : 0); }},
        {"output above silence",
         [] (TestDrumProcessor& p, bool on) { p.meterPeaks[0].store (on ? 0.01f : 0.0f); }},
    };
    for (const auto& c : cases)
    {
        TestDrumProcessor processor (testProduct());
        c.set (processor, true);
        EXPECT_FALSE (slowsDown (processor, 2s)) << c.what;
        c.set (processor, false);
        EXPECT_TRUE (slowsDown (processor)) << c.what << " ended";
    }
}

// The file facts are read again on their rest clock only while every instance's tick rests: a
// second instance that has just started keeps them quick, and a wake puts them back at once.
TEST_F (ProcessorTickPace, TheFileFactsRefreshOnTheRestClockOnlyWhileEveryTickRests)
{
    TestDrumProcessor processor (testProduct());
    ASSERT_TRUE (slowsDown (processor));
    EXPECT_TRUE (processor.fileFacts_->refreshesAtRest());
    {
        TestDrumProcessor busy (testProduct());
        EXPECT_FALSE (processor.fileFacts_->refreshesAtRest()) << "a second instance ticking busy";
        ASSERT_TRUE (slowsDown (busy));
        EXPECT_TRUE (slowsDown (processor, 0s));
        EXPECT_TRUE (processor.fileFacts_->refreshesAtRest()) << "both resting";
    }
    EXPECT_TRUE (processor.fileFacts_->refreshesAtRest()) << "the second instance gone";
    juce::AudioProcessorParameter* output = processor.parameters.output;
    output->setValueNotifyingHost (output->getValue() > 0.5f ? 0.25f : 0.75f);
    EXPECT_FALSE (processor.fileFacts_->refreshesAtRest()) << "woken";
}

TEST_F (ProcessorTickPace, TheTickProbeTakesTheSlowPaceForNoStall)
{
    TestDrumProcessor processor (testProduct());
    processor.editorOpened ("test editor");
    processor.editorShows (false); // minimised
    ASSERT_TRUE (slowsDown (processor));
    test::runMessageLoopFor (3s);
    const auto& lines = processor.log_.lines();
    EXPECT_TRUE (std::none_of (lines.begin(), lines.end(),
                               [] (const juce::String& line)
                               { return line.contains ("processor ticks resumed"); }))
        << lines.back();
}
} // namespace halvek::drums::testing
