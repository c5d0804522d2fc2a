// The hand-over of resolved tables to the audio thread: what the applier writes, when it writes
// again, when retired tables are freed, and resolving while another thread applies.
#include "params/automation/AutomationApplier.h"
#include "params/automation/AutomationController.h"
#include "tests/params/automation/AutomationFixture.h"

#include <atomic>
#include <thread>

namespace halvek::drums
{
namespace
{
// One call of the applier's write callback, copied out so a test can compare a whole pass by value
// after the pass has ended.
struct Written
{
    int slot;
    int what;
    float value;
};

// Keeps one applier for the whole test, because what counts as a change depends on the passes that
// applier has already made.
class AutomationHandOverTest : public test::AutomationFixture
{
protected:
    // Runs a single pass on the calling thread and returns its writes in the order they were made.
    // The renderedKit argument stands for the kit being played, which must match the table's kit
    // for anything to be written.
    std::vector<Written> applyOnce (AutomationController& automation, std::uint64_t renderedKit)
    {
        std::vector<Written> written;
        applier.apply (automation.tables(), renderedKit, made.automation,
                       [&] (int slot, const ResolvedTarget& target, float value) { written.push_back ({ slot, target.what, value }); });
        return written;
    }

    AutomationApplier applier;
};

// Makes a table with no slots bound. The sequence number is left alone, so the rising sequence the
// test below expects has to come from publishing.
std::unique_ptr<ResolvedAutomation> tableFor (std::uint64_t kitGeneration)
{
    auto table = std::make_unique<ResolvedAutomation>();
    table->kitGeneration = kitGeneration;
    return table;
}

// Two tables are retired behind the one in use, and both go after the third is acquired.
// Publishing a fourth then retires the third, which the audio side still holds.
TEST (AutomationTables, RetiredTablesAreFreedOnlyOnceTheAudioSideAcknowledgedANewerOne)
{
    AutomationTables tables;
    EXPECT_EQ (tables.acquire(), nullptr);

    tables.publish (tableFor (1));
    const auto* first = tables.acquire();
    ASSERT_NE (first, nullptr);

    tables.publish (tableFor (1));
    tables.publish (tableFor (1));
    EXPECT_EQ (tables.retiredCount(), 2u); // the audio side may still read the first
    EXPECT_EQ (first->kitGeneration, 1u);

    const auto* third = tables.acquire();
    EXPECT_EQ (third, tables.current());
    EXPECT_GT (third->sequence, first->sequence);
    tables.reclaim();
    EXPECT_EQ (tables.retiredCount(), 0u);

    tables.publish (tableFor (2));
    EXPECT_EQ (tables.retiredCount(), 1u);
    // Frees even the table acquired last, so the third pointer must not be read from here on.
    tables.reclaimAllWhileAudioStopped();
    EXPECT_EQ (tables.retiredCount(), 0u);
}

// Four slots are bound but three are written, because slot 2 names a bus that does not resolve in
// the test kit.
TEST_F (AutomationHandOverTest, ActiveSlotsAreWrittenWhenTheirHostValueMovesAndOnlyForTheirKit)
{
    state.automation.set ("0\tbus:kick.volume\tK\n1\tbus:vazez.pan\tP\n2\tbus:gone.volume\tG\n4\tpiece:snare.pitch\tS");
    kitHost.publish (&kit);
    // No resolve is called before the first pass, so building the controller must already publish
    // a table. That is why the kit is published first.
    AutomationController automation (state.automation, made.automation, surface, tables, &links, masterLink);
    const auto generation = kitHost.generation();

    EXPECT_TRUE (applyOnce (automation, generation + 1).empty()); // another kit is rendered

    // On -60 to 12 dB, 0.75 gives -60 + 0.75 * 72 = -6. On -1 to 1, 0.625 gives a pan of 0.25.
    setHostValue (0, 0.75f);
    setHostValue (1, 0.625f);
    setHostValue (4, 0.5626f);
    const auto first = applyOnce (automation, generation);
    ASSERT_EQ (first.size(), 3u);
    EXPECT_EQ (first[0].slot, 0);
    EXPECT_FLOAT_EQ (first[0].value, -6.0f);
    EXPECT_EQ (first[1].what, static_cast<int> (mixer::What::pan));
    EXPECT_FLOAT_EQ (first[1].value, 0.25f);
    EXPECT_EQ (first[2].slot, 4);
    EXPECT_NEAR (first[2].value, 1.5f, 1e-5f); // snapped to the range's 0.01 st steps

    EXPECT_TRUE (applyOnce (automation, generation).empty());

    setHostValue (1, 0.0f);
    const auto moved = applyOnce (automation, generation);
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_FLOAT_EQ (moved[0].value, -1.0f);

    // A new table applies every active slot again.
    automation.resolve();
    EXPECT_EQ (applyOnce (automation, generation).size(), 3u);
}

// The kit stays the same throughout, so the audio thread can pass one generation while the tables
// change under it.
TEST_F (AutomationHandOverTest, ResolvingWhileAnotherThreadAppliesNeverSharesAWrittenTable)
{
    kitHost.publish (&kit);
    const auto generation = kitHost.generation();
    AutomationController automation (state.automation, made.automation, surface, tables, &links, masterLink);
    state.automation.onChange = [&] (juce::String) { automation.fieldChanged(); };

    const juce::String texts[] = { "0\tbus:kick.volume\tK\n1\tbus:vazez.pan\tP\n7\tpiece:snare.pitch\tS",
                                   "0\tbus:vazez.width\tW\n3\tpiece:tom1.send:room\tT\n31\tbus:a.b.solo\tA",
                                   "" };

    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> passes { 0 };
    std::atomic<int> badWrites { 0 };

    std::thread audio ([&]
    {
        // The thread has an applier of its own, as an applier remembers state between passes and
        // must not be shared with the fixture's.
        AutomationApplier audioApplier;
        while (! stop.load())
        {
            audioApplier.apply (automation.tables(), generation, made.automation,
                                [&] (int slot, const ResolvedTarget& target, float value)
                                {
                                    if (slot < 0 || slot >= automationSlotCount || ! target.active
                                        || value < target.range.start || value > target.range.end)
                                        badWrites.fetch_add (1);
                                });
            passes.fetch_add (1);
        }
    });

    for (int round = 0; round < 600; ++round)
    {
        state.automation.set (texts[round % 3]);
        // Covers the slots the three texts bind. Steps of 7 modulo 11 move each slot every round
        // and reach both ends of 0 to 1.
        for (int slot : { 0, 1, 3, 7, 31 })
            setHostValue (slot, static_cast<float> ((round * 7 + slot) % 11) / 10.0f);
        automation.sync();

        // Let the audio side take at least one further pass before the next table, so retired
        // tables are really freed while it runs.
        const auto seen = passes.load();
        // One pass may have begun before the sync and still hold the older table. The second one
        // counted must have started after it, so it sees the new table.
        while (passes.load() < seen + 2)
            std::this_thread::yield();
    }

    // The thread uses locals of this test by reference, so it has to be joined before they are
    // read for the result or go out of scope.
    stop.store (true);
    audio.join();

    EXPECT_EQ (badWrites.load(), 0);
    automation.tables().reclaim();
    EXPECT_LE (automation.tables().retiredCount(), 1u);
}
} // namespace
} // namespace halvek::drums
