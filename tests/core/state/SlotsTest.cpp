// Slots: the first switch copies, later switches keep slots apart, shared values stay put.
#include "tests/core/state/StateFixture.h"

#include <gtest/gtest.h>

namespace halvek::test
{
namespace
{
TEST (Slots, TheFirstSwitchCopiesTheSlotYouComeFromAndLaterSwitchesCopyNothing)
{
    TestState state;
    state.tempo.set (150);
    std::vector<std::pair<int, int>> copies;
    state.addSlotCopyListener ([&] (int from, int to) { copies.emplace_back (from, to); });

    // Slot 1 counts as uninitialised until it is first selected. That first switch fills it from
    // slot 0, so tempo reads the 150 set there and not the default 120.
    EXPECT_FALSE (state.isSlotInitialized (1));
    state.selectSlot (1);
    EXPECT_TRUE (state.isSlotInitialized (1));
    EXPECT_EQ (state.tempo.get(), 150);
    EXPECT_EQ (copies, (std::vector<std::pair<int, int>> { { 0, 1 } }));

    // Both slots are filled by now, so going back and forth adds no second pair.
    state.selectSlot (0);
    state.selectSlot (1);
    EXPECT_EQ (copies.size(), 1u);
}

TEST (Slots, PerSlotValuesStayApartAndSwitchingBackReportsTheOldValue)
{
    TestState state;
    state.selectSlot (1);
    state.tempo.set (200);
    std::vector<int> seen;
    int slotChanges = 0;
    // The callbacks go on after the switch to slot 1 and the set to 200, so they record only the
    // switch back. Slot 0 was never written and still gives 120.
    state.tempo.onChange = [&] (int v) { seen.push_back (v); };
    state.onActiveSlotChanged = [&] (int) { ++slotChanges; };

    state.selectSlot (0);
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_EQ (seen, std::vector<int> { 120 });
    EXPECT_EQ (slotChanges, 1);
}

TEST (Slots, SharedValuesKeepTheirValueAndReportNothingAcrossASwitch)
{
    TestState state;
    state.gain.set (0.8f);
    state.theme.set ("light");
    // gain and theme are declared with perSlot false. gain is set before its callback is attached,
    // so calls would count only reports made by the two switches.
    int calls = 0;
    state.gain.onChange = [&] (float) { ++calls; };
    state.selectSlot (1);
    state.selectSlot (0);
    EXPECT_FLOAT_EQ (state.gain.get(), 0.8f);
    EXPECT_EQ (state.theme.get(), "light");
    EXPECT_EQ (calls, 0);
}

TEST (Slots, OutOfRangeOrCurrentSlotsChangeNothingAndCallNoListener)
{
    TestState state;
    RecordingObserver observer;
    state.setObserver (&observer);
    int history = 0;
    state.addHistoryListener ([&] { ++history; });
    // -1 and 2 lie just outside the valid slots 0 and 1, and 0 is already active.
    for (int slot : { -1, 2, 0 })
        state.selectSlot (slot);
    EXPECT_EQ (state.activeSlot(), 0);
    EXPECT_TRUE (observer.begins.empty());
    EXPECT_EQ (history, 0);
    // The observer is declared after the state and destroyed before it, so it is detached while
    // both still exist.
    state.setObserver (nullptr);
}

TEST (Slots, HistoryModeZeroTakesNoStepForASwitch)
{
    TestState state;
    state.selectSlot (1);
    EXPECT_EQ (state.undoCount(), 0);
}

TEST (Slots, CopyReplacesTheTargetWholeAndTellsTheHook)
{
    TestState state;
    state.selectSlot (1);
    state.name.set ("only in B");
    state.selectSlot (0);
    // Slot 1 was filled before this write, so 99 can reach it only through copySlot.
    state.tempo.set (99);
    int hookCalls = 0;
    state.onSlotCopied = [&] (int from, int to) {
        ++hookCalls;
        EXPECT_EQ (from, 0);
        EXPECT_EQ (to, 1);
    };
    state.copySlot (0, 1);
    EXPECT_EQ (hookCalls, 1);
    EXPECT_FALSE (state.slotFieldTree (1).hasProperty ("name")); // properties missing in the source go
    EXPECT_EQ ((int) state.slotFieldTree (1)["tempo"], 99);
}
} // namespace
} // namespace halvek::test
