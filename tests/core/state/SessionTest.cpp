// The session blob: round trips, defaults of missing properties, migration, posted reads and
// damaged blobs.
#include "tests/core/state/StateFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace halvek::test
{
namespace
{
// Saves states to a session blob and reads them back, with trees built by hand wherever a case
// needs odd or damaged content. A blob is a serialized ValueTree: blobOf and treeOf convert
// between the two, and sampleSession gives a filled one in which both slots differ. A read on the
// message thread applies before it returns. From another thread it checks the blob at once, opens
// an edit, and applies when the message loop runs, so those tests join the thread first and then
// pump the loop.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// readFromData gives an invalid tree when the bytes cannot be parsed, so the checks on type and
// properties would fail instead of crashing.
juce::ValueTree treeOf (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

// Slot 0 gets tempo 140 and slot 1 gets tempo 90 with a name, and slot 1 is left active. Several
// tests rely on these exact values and on KIT being the last child.
juce::MemoryBlock sampleSession()
{
    TestState source;
    source.addSection ("KIT", [] (juce::ValueTree& t) { t.setProperty ("name", "Grande", nullptr); }, {});
    source.tempo.set (140);
    source.gain.set (0.25f);
    source.selectSlot (1);
    source.tempo.set (90);
    source.name.set ("B kit");
    source.theme.set ("light");  // app-wide: never in the session
    source.scratch.set (5);      // transient: never in the session
    juce::MemoryBlock blob;
    source.writeSession (blob);
    return blob;
}

TEST (Session, WritesTheDocumentedTreeInOrder)
{
    const auto tree = treeOf (sampleSession());
    EXPECT_EQ (tree.getType().toString(), "TEST_SESSION");
    EXPECT_EQ ((int) tree["schemaVersion"], 6);
    EXPECT_EQ ((int) tree["activeSlot"], 1);
    // One bit per slot: slot 0 is bit 1 and slot 1, initialized by the switch, is bit 2, which
    // makes 3.
    EXPECT_EQ ((int) tree["initialized"], 3);

    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    // The order of the children matters, since slots are told apart only by position: the first
    // SLOT_FIELDS belongs to slot 0 and the second to slot 1.
    EXPECT_EQ (types.joinIntoString (" "), "GLOBAL SLOT_FIELDS SLOT_FIELDS SLOT_PARAMS SLOT_PARAMS KIT");
    EXPECT_EQ (tree.getChild (0).getNumProperties(), 1); // gain only
    EXPECT_EQ ((int) tree.getChild (1)["tempo"], 140);
    EXPECT_EQ ((int) tree.getChild (2)["tempo"], 90);
    EXPECT_EQ (tree.getChild (3).getNumChildren(), 0); // no parameter backend
    EXPECT_EQ (tree.getChildWithName ("KIT")["name"].toString(), "Grande");
}

TEST (Session, RoundTripRestoresBothSlotsTheActiveSlotAndReportsOnlyChanges)
{
    const auto blob = sampleSession();
    TestState state;
    state.gain.set (0.25f); // already equal to the stored value
    std::vector<std::string> changed;
    state.gain.onChange = [&] (float) { changed.push_back ("gain"); };
    state.tempo.onChange = [&] (int) { changed.push_back ("tempo"); };
    state.name.onChange = [&] (juce::String) { changed.push_back ("name"); };
    juce::ValueTree kitSection;
    // The section is copied because the callback only receives a reference to the tree.
    state.addSection ("KIT", {}, [&] (const juce::ValueTree& t) { kitSection = t.createCopy(); });
    RecordingObserver observer;
    state.setObserver (&observer);

    ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));
    EXPECT_EQ (state.activeSlot(), 1);
    EXPECT_EQ (state.tempo.get(), 90);
    EXPECT_EQ (state.name.get(), "B kit");
    EXPECT_EQ (state.theme.get(), "dark");
    EXPECT_EQ (state.scratch.get(), 0);
    // Gain already held 0.25 and so is not reported. The other two come in declaration order.
    EXPECT_EQ (changed, (std::vector<std::string> { "name", "tempo" }));
    EXPECT_EQ (kitSection["name"].toString(), "Grande");
    EXPECT_EQ (observer.begins, std::vector<int> { sessionRead });
    EXPECT_EQ (observer.ends, 1);

    // The inactive slot was restored too, and its tempo of 140 shows once it is selected.
    state.selectSlot (0);
    EXPECT_EQ (state.tempo.get(), 140);
    state.setObserver (nullptr);
}

struct ActiveSlotCase
{
    // A void value means that the property is left out of the tree, which is how the defaults are
    // tested.
    juce::var activeSlot, initialized;
    int expectedSlot;
    bool slot1Initialized;
};

class SessionActiveSlot : public ::testing::TestWithParam<ActiveSlotCase>
{
};

TEST_P (SessionActiveSlot, IsClampedAndInitializedBitsDefaultToAll)
{
    const auto& c = GetParam();
    juce::ValueTree root ("TEST_SESSION");
    if (! c.activeSlot.isVoid())
        root.setProperty ("activeSlot", c.activeSlot, nullptr);
    if (! c.initialized.isVoid())
        root.setProperty ("initialized", c.initialized, nullptr);
    const auto blob = blobOf (root);

    TestState state;
    ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));
    EXPECT_EQ (state.activeSlot(), c.expectedSlot);
    EXPECT_EQ (state.isSlotInitialized (1), c.slot1Initialized);
    // The active slot counts as initialized even when the stored bits say otherwise.
    EXPECT_TRUE (state.isSlotInitialized (c.expectedSlot));
}

INSTANTIATE_TEST_SUITE_P (Cases, SessionActiveSlot,
                          ::testing::Values (ActiveSlotCase { juce::var(), juce::var(), 0, true },
                                             ActiveSlotCase { 7, 1, 1, true },
                                             ActiveSlotCase { -3, 1, 0, false },
                                             ActiveSlotCase { 0, 1, 0, false }));

TEST (Session, AGlobalTreeWithoutAPropertyResetsThatFieldToItsDefault)
{
    TestState state;
    state.gain.set (0.9f);
    juce::ValueTree root ("TEST_SESSION");
    // The tree is present but empty. A missing property must mean the default, or the 0.9 from
    // before the read would leak into the restored session.
    root.appendChild (juce::ValueTree ("GLOBAL"), nullptr);
    const auto blob = blobOf (root);
    ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));
    EXPECT_FLOAT_EQ (state.gain.get(), 0.5f);
}

TEST (Session, OlderSchemasAreMigratedFirstAndNewerOnesReadUnchanged)
{
    // The current schema is 6, so 5 is older and 7 is newer.
    for (int version : { 5, 6, 7 })
    {
        TestState state;
        std::vector<int> migrated;
        // The hook edits the tree in place and runs before the fields are read, so the gain it
        // adds arrives in the state as 0.125.
        state.migrateSession = [&] (int from, juce::ValueTree& session) {
            migrated.push_back (from);
            juce::ValueTree global ("GLOBAL");
            global.setProperty ("gain", 0.125, nullptr);
            session.appendChild (global, nullptr);
        };
        juce::ValueTree root ("TEST_SESSION");
        root.setProperty ("schemaVersion", version, nullptr);
        const auto blob = blobOf (root);
        ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));
        if (version < 6)
        {
            EXPECT_EQ (migrated, std::vector<int> { version });
            EXPECT_FLOAT_EQ (state.gain.get(), 0.125f);
        }
        else
        {
            EXPECT_TRUE (migrated.empty()) << version;
        }
    }
}

TEST (Session, StoredNumbersOutsideTheIntRangeReadAsTheNearestEnd)
{
    struct Case
    {
        double stored;
        std::vector<int> migratedFrom;
        int tempo;
    };
    // Converting a double outside the int range is undefined in C++, so the read has to limit it
    // first. 1.0e300 ends up above schema 6, so nothing is migrated, and tempo is limited to 300.
    // -1.0e300 becomes INT_MIN, which is older than 6 and is handed to the migration, and tempo
    // becomes 30. NaN triggers no migration and gives tempo 30.
    for (const auto& c : { Case { 1.0e300, {}, 300 }, Case { -1.0e300, { INT_MIN }, 30 },
                           Case { std::nan (""), {}, 30 } })
    {
        TestState state;
        std::vector<int> migrated;
        state.migrateSession = [&] (int from, juce::ValueTree&) { migrated.push_back (from); };
        juce::ValueTree root ("TEST_SESSION");
        root.setProperty ("schemaVersion", c.stored, nullptr);
        root.setProperty ("activeSlot", c.stored, nullptr);
        juce::ValueTree fields ("SLOT_FIELDS");
        fields.setProperty ("tempo", c.stored, nullptr);
        root.appendChild (fields, nullptr);
        // Both slots get the same fields, so the tempo check holds whichever slot the stored
        // number makes active.
        root.appendChild (fields.createCopy(), nullptr);
        const auto blob = blobOf (root);
        ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));
        EXPECT_EQ (migrated, c.migratedFrom) << c.stored;
        EXPECT_EQ (state.tempo.get(), c.tempo) << c.stored;
        // NaN is not greater than 0, so it is expected to select slot 0 just as the negative
        // number does.
        EXPECT_EQ (state.activeSlot(), c.stored > 0 ? 1 : 0) << c.stored;
    }
}

TEST (Session, EmptyBinaryValuesInTheStateCompareWhenAPresetIsApplied)
{
    TestState state;
    juce::ValueTree root ("TEST_SESSION");
    juce::ValueTree global ("GLOBAL");
    global.setProperty ("gain", 0.5, nullptr);
    // No field is declared for this property. It is there so that comparing the state around a
    // preset meets a binary value with no bytes.
    global.setProperty ("extra", juce::MemoryBlock(), nullptr);
    root.appendChild (global, nullptr);
    const auto blob = blobOf (root);
    ASSERT_TRUE (state.readSession (blob.getData(), (int) blob.getSize()));

    juce::ValueTree preset ("TEST_PRESET");
    juce::ValueTree fields ("FIELDS");
    fields.setProperty ("name", "same", nullptr);
    preset.appendChild (fields, nullptr);
    ASSERT_TRUE (state.applyPreset (preset));
    EXPECT_EQ (state.name.get(), "same");
    EXPECT_EQ (state.undoCount(), 1);
    ASSERT_TRUE (state.applyPreset (preset)); // nothing changes: no step
    EXPECT_EQ (state.undoCount(), 1);
}

TEST (Session, AReadFromAHostThreadReturnsAtOnceAndAppliesOnTheMessageThread)
{
    const auto blob = sampleSession();
    TestState state;
    RecordingObserver observer;
    state.setObserver (&observer);

    bool accepted = false;
    std::thread host ([&] { accepted = state.readSession (blob.getData(), (int) blob.getSize()); });
    host.join();
    EXPECT_TRUE (accepted);
    // The read was accepted but not applied: the loop has not run, so tempo still has its default
    // of 120 and the edit is open.
    EXPECT_EQ (state.tempo.get(), 120);
    EXPECT_EQ (observer.ends, 0);

    // The end comes after the fields are applied, so waiting for it makes the checks below valid.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return observer.ends == 1; }));
    EXPECT_EQ (state.activeSlot(), 1);
    EXPECT_EQ (state.tempo.get(), 90);
    EXPECT_EQ (observer.begins, std::vector<int> { sessionRead });
    state.setObserver (nullptr);
}

TEST (Session, DamagedBlobsAreRefusedWholeFromAnyThread)
{
    const auto blob = sampleSession();
    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back(); // empty
    damaged.push_back (blobOf (juce::ValueTree ("OTHER_SESSION")));
    // The cuts leave a single byte, a third, half, and all but the last byte, so the data stops at
    // very different depths of the tree.
    for (size_t cut : { (size_t) 1, blob.getSize() / 3, blob.getSize() / 2, blob.getSize() - 1 })
        damaged.emplace_back (blob.getData(), cut);
    {
        auto extra = blob;
        // The tree itself is complete here, but a blob with bytes left over after it is refused as
        // well.
        extra.append ("x", 1);
        damaged.push_back (extra);
    }
    {
        auto huge = blob; // a child count far beyond the data
        auto* bytes = static_cast<std::uint8_t*> (huge.getData());
        const auto where = huge.getSize() - 1; // the last tree's child count (0)
        ASSERT_EQ (bytes[where], 0);
        // The one-byte count is replaced by five bytes, so the block grows by four. Resizing can
        // move the data, which is why the pointer is fetched again.
        huge.setSize (huge.getSize() + 4, true);
        bytes = static_cast<std::uint8_t*> (huge.getData());
        const std::uint8_t count[] = { 4, 0xff, 0xff, 0xff, 0x7f };
        std::memcpy (bytes + where, count, sizeof (count));
        damaged.push_back (huge);
    }

    for (const auto& bad : damaged)
    {
        TestState state;
        // 111 differs from the default and from both tempos in the sample, so neither a partial
        // read nor a reset could go unnoticed.
        state.tempo.set (111);
        RecordingObserver observer;
        state.setObserver (&observer);
        EXPECT_FALSE (state.readSession (bad.getData(), (int) bad.getSize())) << bad.getSize();
        EXPECT_EQ (state.tempo.get(), 111);

        // This starts as true, so the check below passes only if the read really returned false.
        bool accepted = true;
        std::thread host ([&] { accepted = state.readSession (bad.getData(), (int) bad.getSize()); });
        host.join();
        EXPECT_FALSE (accepted);
        // The check compares the two counts, so it holds whether or not a refused read opens an
        // edit, as long as none stays open.
        EXPECT_EQ (observer.ends, (int) observer.begins.size()); // the host thread's edit is closed at once
        // The loop runs briefly so that a read posted by mistake would be applied and caught by
        // the checks that follow.
        runMessageLoopFor (std::chrono::milliseconds (5));
        EXPECT_EQ (state.tempo.get(), 111);
        EXPECT_EQ (state.activeSlot(), 0);
        state.setObserver (nullptr);
    }
}

TEST (Session, TwoPostedReadsApplyInOrderAndEachEndsOneEdit)
{
    TestState first;
    first.tempo.set (70);
    juce::MemoryBlock a, b;
    first.writeSession (a);
    first.tempo.set (80);
    first.writeSession (b);

    TestState state;
    RecordingObserver observer;
    state.setObserver (&observer);
    std::vector<int> seen;
    state.tempo.onChange = [&] (int v) { seen.push_back (v); };
    // One thread makes both calls, so the order in which they are posted is fixed.
    std::thread host ([&] {
        state.readSession (a.getData(), (int) a.getSize());
        state.readSession (b.getData(), (int) b.getSize());
    });
    host.join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return observer.ends == 2; }));
    // Both values are reported, so the first read is applied in full and not skipped in favour of
    // the later one.
    EXPECT_EQ (seen, (std::vector<int> { 70, 80 }));
    // Both edits were open before the loop ran, yet the observer heard two begins. Posted reads do
    // not collapse into one as nested edits do.
    EXPECT_EQ (observer.begins.size(), 2u);
    state.setObserver (nullptr);
}
} // namespace
} // namespace halvek::test
