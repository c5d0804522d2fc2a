// Insert writes: one copy of all chains stored per call, with its label, nothing for a missing slot.
#include "params/stateids/InsertEdits.h"
#include "tests/params/stateids/TestStores.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// The bus chain has two inserts, so a write to one slot can be checked against its neighbour as
// well as against the other chain.
TEST (InsertEdits, WritesTouchOnlyTheAddressedInsertAndStoreOnce)
{
    test::TestInserts inserts;
    inserts.stored = { { "bus:kick", { test::makeInsert (1, "bus_comp"), test::makeInsert (2, "channel_eq") } },
                       { "master", { test::makeInsert (3, "tape") } } };
    const auto before = inserts.stored;

    EXPECT_TRUE (setChainBypass (inserts, "bus:kick", 1, true));
    // Two values go through one call and must give one stored copy, hence one label. Separate
    // calls would leave two undo steps for a single change.
    EXPECT_TRUE (setChainParameters (inserts, "bus:kick", 0, { { "release", 3.0f }, { "release_1600", 1.0f } }));
    EXPECT_TRUE (setChainParameter (inserts, "master", 0, "drive", 0.25f));

    // Three calls leave three labels in call order; the call with two values adds one of them.
    EXPECT_EQ (inserts.labels, (std::vector<juce::String> { "Bypass insert", "Insert parameter", "Insert parameter" }));
    EXPECT_TRUE (inserts.stored.at ("bus:kick")[1].bypass);
    EXPECT_FALSE (inserts.stored.at ("bus:kick")[0].bypass);
    EXPECT_EQ (inserts.stored.at ("bus:kick")[0].params, (std::map<std::string, float> { { "release", 3.0f }, { "release_1600", 1.0f } }));
    EXPECT_EQ (inserts.stored.at ("master")[0].params.at ("drive"), 0.25f);
    // The chains are written back as a whole copy, so the identity of an insert has to survive the
    // write.
    EXPECT_EQ (inserts.stored.at ("master")[0].uid, before.at ("master")[0].uid);
}

TEST (InsertEdits, AMissingChannelOrSlotStoresNothing)
{
    test::TestInserts inserts;
    inserts.stored = { { "master", { test::makeInsert (3, "tape") } } };

    // The master chain has one insert, so slot 0 is its sole valid index. Slots 1 and -1 lie
    // directly beside it, one past the end and one before the start.
    const struct
    {
        const char* channel;
        int slot;
    } cases[] = { { "bus:none", 0 }, { "master", 1 }, { "master", -1 }, { "", 0 } };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (setChainBypass (inserts, c.channel, c.slot, true));
        EXPECT_FALSE (setChainParameter (inserts, c.channel, c.slot, "drive", 1.0f));
    }
    // A store leaves a label, so an empty list shows that the refused calls did not write back an
    // unchanged copy either.
    EXPECT_TRUE (inserts.labels.empty());
}
} // namespace
} // namespace halvek::drums
