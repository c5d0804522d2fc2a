// Bulk edits, the processor's edit handshake, and teardown while a session read is posted.
#include "core/state/StateChanges.h"
#include "tests/core/state/StateFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace halvek::test
{
namespace
{
// Checks how the state tells its one observer about bulk edits, and how StateChanges, as that
// observer, turns them into counts and a fade request on an EditHandshake. Nested edits collapse
// into a single begin and end, and a slot switch opens an edit by itself. StateChanges registers
// with the state when built and clears the observer when destroyed, so each test builds it after
// the state. The last test covers an edit opened by a read from another thread, which outlives
// that thread and is closed by the state's destruction.
TEST (BulkEdit, NestedEditsTellTheObserverOneBeginWithTheOutermostKindAndOneEnd)
{
    TestState state;
    RecordingObserver observer;
    state.setObserver (&observer);
    {
        State::BulkEdit outer (state, presetApplied);
        {
            State::BulkEdit inner (state, historyRestored);
            State::BulkEdit innermost (state, sessionRead);
        }
        // Both inner edits have closed by now, but the outer one is still open, so the observer
        // must not hear an end yet.
        EXPECT_EQ (observer.ends, 0);
    }
    EXPECT_EQ (observer.begins, std::vector<int> { presetApplied });
    EXPECT_EQ (observer.ends, 1);

    state.selectSlot (1); // a slot switch is a bulk edit of its own kind
    EXPECT_EQ (observer.begins.back(), slotSwitched);
    EXPECT_EQ (observer.ends, 2);
    // The observer is declared after the state and so dies first. Clearing the pointer keeps the
    // state from calling a dead object while it is torn down.
    state.setObserver (nullptr);
}

struct HandshakeCase
{
    const char* what;
    bool nonRealtime;
    double msSinceCallback; // negative: no callback yet
    int soft, hard;
};

class StateChangesEnd : public ::testing::TestWithParam<HandshakeCase>
{
};

TEST_P (StateChangesEnd, CountsTheEditAsLiveOrStalled)
{
    const auto& c = GetParam();
    TestState state;
    EditHandshake processor;
    processor.hardChanges = 0;
    processor.nonRealtime = c.nonRealtime;
    processor.lateThresholdMs = 150.0;
    // The callback time is set back by the case's age: 10 ms is under the 150 ms threshold and
    // counts as soft, 5000 ms is over it and counts as hard.
    processor.lastCallbackMs = c.msSinceCallback < 0
                                   ? EditHandshake::noCallbackYet
                                   : juce::Time::getMillisecondCounterHiRes() - c.msSinceCallback;
    StateChanges changes (state, processor);
    {
        State::BulkEdit edit (state, presetApplied);
        EXPECT_EQ (processor.changesInProgress.load(), 1);
    }
    EXPECT_EQ (processor.changesInProgress.load(), 0);
    EXPECT_EQ (processor.softChanges.load(), c.soft) << c.what;
    EXPECT_EQ (processor.hardChanges.load(), c.hard) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, StateChangesEnd,
                          ::testing::Values (HandshakeCase { "audio running", false, 10.0, 1, 0 },
                                             HandshakeCase { "no callback yet", false, -1.0, 0, 1 },
                                             HandshakeCase { "stalled", false, 5000.0, 0, 1 },
                                             HandshakeCase { "offline render", true, -1.0, 1, 0 }));

TEST (StateChanges, BeginRaisesTheSettleTimeButNeverLowersIt)
{
    TestState state;
    EditHandshake processor;
    StateChanges changes (state, processor);
    EXPECT_EQ (state.getObserver(), &changes);

    changes.setSettleSeconds (presetApplied, 0.5);
    changes.begin (presetApplied);
    changes.end();
    EXPECT_DOUBLE_EQ (processor.requestedFadeSeconds.load(), 0.5);
    // The request keeps the larger value: 0.02 is below the 0.5 already held, so 0.5 stays.
    changes.begin (sessionRead); // 0.02
    changes.end();
    EXPECT_DOUBLE_EQ (processor.requestedFadeSeconds.load(), 0.5);
}

TEST (StateChanges, DestructionClearsTheObserver)
{
    TestState state;
    EditHandshake processor;
    {
        StateChanges changes (state, processor);
    }
    EXPECT_EQ (state.getObserver(), nullptr);
}

TEST (BulkEdit, DestroyingTheStateWithAPostedReadEndsTheEditOnceAndTheReadDoesNothing)
{
    juce::MemoryBlock blob;
    {
        TestState source;
        source.name.set ("restored");
        source.writeSession (blob);
    }

    RecordingObserver observer; // outlives the state
    std::vector<juce::String> seen;
    {
        TestState state;
        state.setObserver (&observer);
        state.name.onChange = [&] (juce::String v) { seen.push_back (v); };

        bool accepted = false;
        std::thread host ([&] { accepted = state.readSession (blob.getData(), (int) blob.getSize()); });
        // Joining makes it valid to read the plain bool afterwards. The message loop has not run,
        // so the read is still waiting.
        host.join();
        EXPECT_TRUE (accepted);
        EXPECT_EQ (observer.begins, std::vector<int> { sessionRead }); // held open until the read runs
        EXPECT_EQ (observer.ends, 0);
        EXPECT_EQ (state.name.get(), "none");
    }
    // The read can no longer close its edit, so destroying the state has to do it, or the observer
    // would wait for an end that never comes.
    EXPECT_EQ (observer.ends, 1);
    runMessageLoopFor (std::chrono::milliseconds (50)); // the posted task finds the state gone
    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (observer.ends, 1);
}

} // namespace
} // namespace halvek::test
