// The undo history: single steps, compound steps, jumps, per-slot lists and restores.
#include "tests/core/state/StateFixture.h"

#include <gtest/gtest.h>

namespace halvek::test
{
namespace
{
// Runs the undo history through single sets, grouped steps, jumps and slot switches. A set that
// changes an undoable field takes a checkpoint unless a compound step or a restore is in progress.
// Undo, redo and jumps restore whole snapshots, which include the global tree, and then report the
// fields whose values changed. Each slot keeps its own list by default, while the shared mode
// keeps one list in which slot switches are steps as well.
TEST (History, TwoSetsUndoneTwiceReturnToTheStartAndRedoneTwiceToTheEnd)
{
    TestState state;
    state.tempo.set (100, "Tempo");
    state.tempo.set (110, "Tempo");
    EXPECT_EQ (state.undoCount(), 2);

    state.undo();
    EXPECT_EQ (state.tempo.get(), 100);
    state.undo();
    EXPECT_EQ (state.tempo.get(), 120);
    // Undo on an empty list changes nothing and adds nothing to the redo side, so the redo count
    // stays at 2.
    state.undo(); // nothing left
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_EQ (state.redoCount(), 2);

    state.redo();
    state.redo();
    EXPECT_EQ (state.tempo.get(), 110);
    state.redo();
    EXPECT_EQ (state.undoCount(), 2);
}

TEST (History, ACompoundStepRecordsOneStepAndUndoRevertsAllOfIt)
{
    TestState state;
    RecordingObserver observer;
    state.setObserver (&observer);
    state.beginUndoStep ("Load kit");
    // Sets inside the open step take no checkpoint of their own, and their labels are dropped in
    // favour of "Load kit".
    state.tempo.set (90, "Tempo");
    state.name.set ("kit", "Name");
    state.gain.set (0.1f);
    state.endUndoStep();
    ASSERT_EQ (state.undoCount(), 1);
    EXPECT_EQ (state.undoLabels(), juce::StringArray ("Load kit"));

    state.undo();
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_EQ (state.name.get(), "none");
    EXPECT_FLOAT_EQ (state.gain.get(), 0.5f);
    EXPECT_EQ (observer.begins, std::vector<int> { historyRestored });
    // The step keeps its label on the redo side.
    EXPECT_EQ (state.redoLabels(), juce::StringArray ("Load kit"));
    state.setObserver (nullptr);
}

TEST (History, AnEmptyCompoundStepRecordsNothingAndKeepsTheRedoList)
{
    TestState state;
    // One step made and undone gives the redo list an entry that the empty step could wrongly
    // clear.
    state.tempo.set (100);
    state.undo();
    ASSERT_EQ (state.redoCount(), 1);
    int historyCalls = 0;
    state.addHistoryListener ([&] { ++historyCalls; });

    state.beginUndoStep ("Nothing");
    state.endUndoStep();
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (state.redoCount(), 1);
    EXPECT_EQ (historyCalls, 0);
}

TEST (History, ANewStepAfterUndoEmptiesTheRedoList)
{
    TestState state;
    state.tempo.set (100);
    state.tempo.set (110);
    state.undo();
    // The undo left one step, and this set makes it two. The undone tempo of 110 is no longer
    // reachable, because the history does not branch.
    state.name.set ("other");
    EXPECT_EQ (state.redoCount(), 0);
    EXPECT_EQ (state.undoCount(), 2);
}

TEST (History, JumpsRestoreOnlyTheFinalStateAndIgnoreImpossiblePositions)
{
    TestState state;
    for (int tempo : { 100, 110, 130, 140 })
        state.tempo.set (tempo);
    std::vector<int> seen;
    state.tempo.onChange = [&] (int v) { seen.push_back (v); };

    // A position is the number of steps left applied: 0 would be the start at 120, and 1 is the
    // state after the first set. The values 130 and 110 passed on the way are not reported.
    state.jumpHistory (1);
    EXPECT_EQ (state.tempo.get(), 100);
    EXPECT_EQ (seen, std::vector<int> { 100 });
    EXPECT_EQ (state.redoCount(), 3);

    // With four steps in total, -1 and 5 are out of range, and 1 is where the history already
    // stands.
    for (int impossible : { -1, 1, 5 })
        state.jumpHistory (impossible);
    EXPECT_EQ (state.undoCount(), 1);

    state.jumpHistory (4);
    EXPECT_EQ (state.tempo.get(), 140);
    EXPECT_EQ (state.redoCount(), 0);
}

TEST (History, SlotsHaveSeparateHistoriesButRestoreTheSnapshotsGlobalTree)
{
    TestState state;
    state.tempo.set (100); // slot A
    state.selectSlot (1);
    state.gain.set (0.9f); // global, changed while slot B is active
    state.tempo.set (200);
    state.selectSlot (0);
    EXPECT_EQ (state.undoCount(), 1);

    state.undo(); // slot A's own step: its tempo goes back, the global gain with its snapshot
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_FLOAT_EQ (state.gain.get(), 0.5f);

    // Slot B's tempo and both of its steps, gain and tempo, survive the undo made in slot A.
    state.selectSlot (1);
    EXPECT_EQ (state.tempo.get(), 200);
    EXPECT_EQ (state.undoCount(), 2);
}

TEST (History, CallbacksThatWriteFieldsDuringAnUndoCreateNoSteps)
{
    TestState state;
    state.tempo.set (100);
    // The callback writes a labelled field while the undo is running. If that took a checkpoint,
    // it would empty the redo list and the undo could not be redone.
    state.tempo.onChange = [&] (int v) { state.name.set ("tempo " + juce::String (v), "Follow"); };
    state.undo();
    EXPECT_EQ (state.name.get(), "tempo 120");
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (state.redoCount(), 1);
}

TEST (History, SharedModeMakesASlotSwitchAnUndoableStep)
{
    TestState state (1);
    state.tempo.set (100);
    state.selectSlot (1);
    // The tempo set gave no label, so its entry is empty. The slot switch labels itself.
    EXPECT_EQ (state.undoLabels(), juce::StringArray ("", "Slot B"));
    state.undo();
    EXPECT_EQ (state.activeSlot(), 0);
    EXPECT_EQ (state.tempo.get(), 100);
    EXPECT_FALSE (state.isSlotInitialized (1)); // the restore brings back the bits of the snapshot
}
} // namespace
} // namespace halvek::test
