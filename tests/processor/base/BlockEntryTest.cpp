// The audio callback entry: late callbacks, the hand-shake with bulk state edits, the host-bypass
// flag, the load meter, and no allocation on the way.
#include "tests/processor/base/TestProcessor.h"

#include "core/state/State.h"
#include "core/state/StateChanges.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace halvek::test
{
using Mode = ProcessorBase::BlockStart::Mode;

// Drives a test processor block by block on a manual clock and checks how each block is told to
// start: unchanged, with a ramp or with a jump. State edits raise change counters, the next block
// turns them into a mode, and a block that finishes acknowledges what it handled. Many tests
// therefore run one more block to show that a change is consumed once. The fixtures connect a real
// state to the processor, while the load tests set the render time by hand.
TEST (BlockEntry, FirstBlockAfterConstructionOrPrepareJumpsAndIsNeverLate)
{
    TestProcessor p;
    p.runBlock (256, 10000.0);
    EXPECT_EQ (p.seen.mode, Mode::jump);
    EXPECT_FALSE (p.lateSeen);

    p.runBlock (256);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);

    p.prepareToPlay (48000.0, 512);
    p.runBlock (512, 60000.0); // a long pause before the first block after a prepare
    EXPECT_EQ (p.seen.mode, Mode::jump);
    EXPECT_FALSE (p.lateSeen);

    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

struct LateCase
{
    double rate;
    int block;
    double gapMs;
    bool late;
};

class LateCallback : public ::testing::TestWithParam<LateCase>
{
};

// The first block uses up the jump owed after the prepare; otherwise that jump would hide the
// effect of the gap. The gap is how far the manual clock moves before the second block.
TEST_P (LateCallback, GapLongerThanTheThresholdIsLateAndJumps)
{
    const auto c = GetParam();
    TestProcessor p;
    p.prepareToPlay (c.rate, c.block);
    p.runBlock (c.block);
    p.runBlock (c.block, c.gapMs);
    EXPECT_EQ (p.lateSeen, c.late);
    EXPECT_EQ (p.isCallbackLate(), c.late);
    EXPECT_EQ (p.seen.mode, c.late ? Mode::jump : Mode::unchanged);

    p.runBlock (c.block); // the late block was acknowledged: back to nothing changed
    EXPECT_FALSE (p.lateSeen);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

// Three blocks of 256 at 44.1 kHz are 17 ms, so the 150 ms floor applies; three blocks of 4096 at
// 48 kHz are 256 ms.
INSTANTIATE_TEST_SUITE_P (Thresholds, LateCallback,
                          ::testing::Values (LateCase { 44100.0, 256, 149.0, false },
                                             LateCase { 44100.0, 256, 151.0, true },
                                             LateCase { 48000.0, 4096, 255.0, false },
                                             LateCase { 48000.0, 4096, 257.0, true }));

// The gap of 5000 ms is far above the 150 ms floor, so the late flag is set, but in offline
// rendering it doesn't change how the block starts.
TEST (BlockEntry, OfflineLateGapSetsTheFlagWithoutAJump)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.setNonRealtime (true);
    EXPECT_TRUE (p.isNonRealtime());
    p.runBlock (512);
    p.runBlock (512, 5000.0);
    EXPECT_TRUE (p.lateSeen);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

//==================================================================================================
// The hand-shake driven by the state's real bulk-edit observer. The observer compares the real
// clock with the last callback time, so the manual clock starts at the real time.
class Handshake : public ::testing::Test
{
protected:
    Handshake()
    {
        ManualClock::nowMs = juce::Time::getMillisecondCounterHiRes();
        p.prepareToPlay (48000.0, 512);
        p.runBlock (512); // the jump after the prepare, acknowledged
    }

    // The order matters: changes is built from state and p, so both must exist before it, and
    // since members are destroyed in reverse it goes away before them.
    State state { "TEST", 6, 2, 0 };
    TestProcessor p;
    StateChanges changes { state, p };
};

// The expected ramp is the fade time multiplied by the rate, so 0.05 s at 44100 Hz is 2205
// samples. No fade still gives 960 samples at 48 kHz, which is 20 ms. A tiny fade of 0.00001 s
// comes to 0.48 samples and is raised to 1.
struct RampCase
{
    double settleSeconds; // fade the edit asks for; 0 = none
    double rate;
    int rampSamples;
};

class SettledEdit : public Handshake, public ::testing::WithParamInterface<RampCase>
{
};

TEST_P (SettledEdit, RampsForOneBlockThenCarriesOn)
{
    const auto c = GetParam();
    // A new rate needs another prepare, which owes a jump of its own; the extra block consumes it
    // so that the edit below is the only pending change.
    if (c.rate != 48000.0)
    {
        p.prepareToPlay (c.rate, 512);
        p.runBlock (512);
    }
    // The fade must be set before the edit, because the end of the edit is what requests it. The
    // inner scope ends the edit at its closing brace.
    changes.setSettleSeconds (presetApplied, c.settleSeconds);
    {
        State::BulkEdit edit (state, presetApplied);
    }
    EXPECT_EQ (p.softChanges.load(), 1);

    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    EXPECT_EQ (p.seen.rampSamples, c.rampSamples);
    EXPECT_FALSE (p.seen.changing);
    // The block has taken the fade request and reset it, so it can't lengthen the ramp of a later
    // edit.
    EXPECT_EQ (p.requestedFadeSeconds.load(), 0.0);

    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
    EXPECT_EQ (p.seen.rampSamples, 0);
}

INSTANTIATE_TEST_SUITE_P (Fades, SettledEdit,
                          ::testing::Values (RampCase { 0.02, 48000.0, 960 }, RampCase { 0.0, 48000.0, 960 },
                                             RampCase { 0.05, 44100.0, 2205 },
                                             RampCase { 0.00001, 48000.0, 1 }));

// Holding the edit by pointer lets it stay open across several blocks. Until it ends, blocks only
// report that a change is going on; the ramp comes with the first block after the end.
TEST_F (Handshake, EditInProgressKeepsChangingAndIsNotAcknowledged)
{
    auto edit = std::make_unique<State::BulkEdit> (state, sessionRead);
    p.runBlock (512);
    EXPECT_TRUE (p.seen.changing);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
    p.runBlock (512);
    EXPECT_TRUE (p.seen.changing);

    edit.reset();
    p.runBlock (512);
    EXPECT_FALSE (p.seen.changing);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

// Moving the clock back makes the last callback look old to the observer, so the edit raises the
// hard counter instead of the soft one. On the manual clock the next block follows after only 5
// ms, so its jump comes from that counter and not from lateness.
TEST_F (Handshake, EditEndingWhileAudioIsStalledJumps)
{
    // The last callback lies a second in the past: audio counts as stopped.
    p.runBlock (512, -1000.0);
    {
        State::BulkEdit edit (state, presetApplied);
    }
    EXPECT_EQ (p.hardChanges.load(), 3); // construction, prepare, this edit

    p.runBlock (512); // 5 ms after the previous callback: not late
    EXPECT_FALSE (p.lateSeen);
    EXPECT_EQ (p.seen.mode, Mode::jump);
    EXPECT_EQ (p.seen.rampSamples, 0);
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

TEST_F (Handshake, CounterMovingDuringTheBlockIsDecidedAgainNextBlock)
{
    {
        State::BulkEdit edit (state, presetApplied);
    }
    // The callback runs inside the render on the same thread, after the block has read a soft
    // count of 1. This reproduces an edit in mid-block without depending on thread timing.
    p.duringRender = [this] {
        State::BulkEdit edit (state, presetApplied);
    };
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    EXPECT_EQ (p.seen.softCount, 1);

    // Without this, each further block would start another edit and the processor would never
    // return to unchanged.
    p.duringRender = nullptr;
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    EXPECT_EQ (p.seen.softCount, 2);
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

TEST_F (Handshake, LargerFadeRequestedDuringTheBlockSurvivesTheAcknowledgement)
{
    {
        State::BulkEdit edit (state, presetApplied);
    }
    // This request arrives after the block has read its own fade. Resetting the value
    // unconditionally at the end of the block would lose the 0.3 s.
    p.duringRender = [this] { p.requestedFadeSeconds.store (0.3); };
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    EXPECT_EQ (p.requestedFadeSeconds.load(), 0.3);
}

TEST_F (Handshake, RenderAcknowledgesOnlyWhenNothingMoved)
{
    {
        State::BulkEdit edit (state, presetApplied);
    }
    p.acknowledgeInRender = true;
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::ramp);
    EXPECT_TRUE (p.acknowledgedInRender);
    p.runBlock (512);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);

    // With the edit still open, the attempt to acknowledge from within the render must be refused,
    // or the change would count as handled before it is complete.
    auto edit = std::make_unique<State::BulkEdit> (state, presetApplied);
    p.runBlock (512);
    EXPECT_FALSE (p.acknowledgedInRender);
    edit.reset();
}

TEST_F (Handshake, EditsFromAnotherThreadAreAllAcknowledgedOnceTheyStop)
{
    std::atomic<bool> done { false };
    std::thread editor ([&] {
        for (int i = 0; i < 300; ++i)
        {
            State::BulkEdit edit (state, i % 2 == 0 ? presetApplied : slotSwitched);
            std::this_thread::yield();
        }
        done.store (true);
    });
    int blocks = 0;
    // At least ten blocks run even if the editor thread finishes before the first one.
    while (! done.load() || blocks < 10)
    {
        p.runBlock (64, 0.5);
        ++blocks;
    }
    editor.join();

    p.runBlock (64, 0.5); // sees the last edit if no block has yet
    p.runBlock (64, 0.5);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
    EXPECT_FALSE (p.seen.changing);
    // Only the sums are compared: the observer uses the real clock while the manual one moves by
    // 0.5 ms per block, so an edit may count as soft or as hard depending on timing.
    EXPECT_EQ (p.ackedSoft + p.ackedHard, p.softChanges.load() + p.hardChanges.load());
    // The 300 edits plus the two hard changes from construction and prepare.
    EXPECT_EQ (p.softChanges.load() + p.hardChanges.load(), 300 + 2);
}

//==================================================================================================
TEST (BlockEntry, HostBypassParameterDrivesOnlyBitZeroOfTheFlags)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Bits one and two are set beforehand to show that the bypass leaves them alone: 110 becomes
    // 111 and then 110 again.
    p.flags = 0b110u;
    p.bypass->setValueNotifyingHost (1.0f);
    p.runBlock (256);
    EXPECT_EQ (p.flags, 0b111u);
    p.bypass->setValueNotifyingHost (0.0f);
    p.runBlock (256);
    EXPECT_EQ (p.flags, 0b110u);

    // Without a flags target the parameter is at 1 but nothing is written, so bit zero stays
    // clear.
    p.hostFlags = nullptr;
    p.bypass->setValueNotifyingHost (1.0f);
    p.runBlock (256);
    EXPECT_EQ (p.flags, 0b110u);
}

TEST (BlockEntry, RenderRunsWithDenormalsOffAndTheModeIsRestored)
{
    TestProcessor p;
    const bool before = juce::FloatVectorOperations::areDenormalsDisabled();
    p.runBlock (64);
    EXPECT_TRUE (p.denormalsOffInRender);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);

    // The old floating-point mode must also come back when the render leaves by an exception,
    // since the setting belongs to the calling thread and would outlast the block.
    p.throwInRender = true;
    EXPECT_THROW (p.runBlock (64), std::runtime_error);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}

//==================================================================================================
TEST (LoadMeter, FollowsTheRenderTimeAgainstTheBlockLength)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 480); // 480 samples are 10 ms
    p.renderMs = 5.0;
    p.runBlock (480);
    EXPECT_FLOAT_EQ (p.getLastBlockMicros(), 5000.0f);
    EXPECT_FLOAT_EQ (p.getAverageLoad(), 5.0f); // 50 % entered with weight 0.1
    EXPECT_FLOAT_EQ (p.getPeakLoad(), 50.0f);

    // 2.5 ms of 10 ms is a load of 25 %, so the average becomes 0.9 * 5 + 0.1 * 25 = 7. The peak
    // falls by a factor of 0.999, from 50 to 49.95, as the new load lies below it.
    p.renderMs = 2.5;
    p.runBlock (480);
    EXPECT_FLOAT_EQ (p.getAverageLoad(), 7.0f);
    EXPECT_FLOAT_EQ (p.getPeakLoad(), 49.95f); // the peak decays slowly
}

TEST (LoadMeter, EmptyBlockPullsTheAverageTowardZeroAndKeepsItsTime)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 480);
    p.renderMs = 10.0;
    p.runBlock (480);
    ASSERT_FLOAT_EQ (p.getAverageLoad(), 10.0f);

    // A block of zero samples has no length to measure against, so it enters the average as load
    // 0: 0.9 * 10 = 9. Its 1 ms of render time is still reported.
    p.renderMs = 1.0;
    p.runBlock (0);
    EXPECT_FLOAT_EQ (p.getAverageLoad(), 9.0f);
    EXPECT_FLOAT_EQ (p.getLastBlockMicros(), 1000.0f);
}

// The time is recorded even when the render throws, but the acknowledgement is skipped, so the
// next block gets the same jump again.
TEST (LoadMeter, ThrowingRenderIsMeasuredAndLeavesTheChangesUnacknowledged)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 480);
    p.renderMs = 3.0;
    p.throwInRender = true;
    EXPECT_THROW (p.runBlock (480), std::runtime_error);
    EXPECT_FLOAT_EQ (p.getLastBlockMicros(), 3000.0f);
    EXPECT_EQ (p.seen.mode, Mode::jump);

    p.throwInRender = false;
    p.runBlock (480);
    EXPECT_EQ (p.seen.mode, Mode::jump); // the jump after the prepare is still owed
    p.runBlock (480);
    EXPECT_EQ (p.seen.mode, Mode::unchanged);
}

//==================================================================================================
TEST (BlockEntry, AudioCallbackAllocatesNothing)
{
    ManualClock::nowMs = juce::Time::getMillisecondCounterHiRes();
    State state { "TEST", 6, 2, 0 };
    TestProcessor p;
    StateChanges changes { state, p };
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The buffers are set up before counting starts, so only what processBlock allocates itself is
    // counted.
    midi.ensureSize (256);
    p.bypass->setValueNotifyingHost (1.0f);

    AllocationCount count;
    // The four blocks cover different ways in: the jump after the prepare, a plain block, one
    // after an edit and a late one. The edit runs outside the counted call, so its own allocations
    // don't matter.
    for (int block = 0; block < 4; ++block)
    {
        if (block == 2)
        {
            State::BulkEdit edit (state, presetApplied);
        }
        ManualClock::nowMs += block == 3 ? 500.0 : 5.0; // the last block is late
        count.allocations += countAllocations ([&] { p.processBlock (buffer, midi); }).total();
    }
    EXPECT_EQ (count.allocations, 0);
    // Confirms that the render ran in each block, as a callback that returned early would also
    // allocate nothing.
    EXPECT_EQ (p.renders, 4);
    EXPECT_TRUE (p.lateSeen);
}
} // namespace halvek::test
