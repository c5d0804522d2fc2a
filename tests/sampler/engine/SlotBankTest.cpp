// A bank's passes over its active slots: they visit exactly the slots whose `active` is set, in
// pool order, in both pools and across pools of any size, and a pass that switches slots on or
// off ahead of itself visits what a pass testing every slot would.
#include "sampler/engine/SlotBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::sampler
{
namespace
{
std::vector<std::size_t> activeByTest (const std::vector<Slot>& pool)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i].active != 0)
            found.push_back (i);
    return found;
}

std::vector<std::size_t> activeByPass (const SlotBank& bank, const std::vector<Slot>& pool)
{
    std::vector<std::size_t> found;
    for (auto i = bank.nextActive (pool, 0); i < pool.size(); i = bank.nextActive (pool, i + 1))
        found.push_back (i);
    return found;
}

TEST (SlotBankActiveSlotsTest, PassesVisitExactlyTheActiveSlotsInPoolOrder)
{
    std::uint32_t state = 11;
    const auto next = [&state] (std::uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (std::size_t) ((state >> 8) % range);
    };
    for (const std::uint32_t count : {1u, 63u, 64u, 65u, 128u, 150u})
    {
        NaturalSettings settings;
        settings.slotCount = count;
        SlotBank bank (settings, 48000.0);
        ASSERT_EQ (bank.slots.size(), count);
        for (int round = 0; round < 400; ++round)
        {
            auto& pool = next (5) == 0 ? bank.extraSlots : bank.slots;
            // Mostly single changes, sometimes a slot set to what it already is.
            bank.setActive (pool[next ((std::uint32_t)pool.size())], next (3) != 0);
            const std::string at = "pool of " + std::to_string (count) + ", round " + std::to_string (round);
            ASSERT_EQ (activeByPass (bank, bank.slots), activeByTest (bank.slots)) << at;
            ASSERT_EQ (activeByPass (bank, bank.extraSlots), activeByTest (bank.extraSlots)) << at;
            ASSERT_EQ (bank.activeSlots(),
                       (int)(activeByTest (bank.slots).size() + activeByTest (bank.extraSlots).size()))
                << at;
        }
        // Every slot on, then every slot off.
        for (auto* pool : {&bank.slots, &bank.extraSlots})
            for (auto& slot : *pool)
                bank.setActive (slot, true);
        EXPECT_EQ (activeByPass (bank, bank.slots).size(), count);
        EXPECT_EQ (activeByPass (bank, bank.extraSlots).size(), bank.extraSlots.size());
        for (auto* pool : {&bank.slots, &bank.extraSlots})
            for (auto& slot : *pool)
                bank.setActive (slot, false);
        EXPECT_TRUE (activeByPass (bank, bank.slots).empty());
        EXPECT_TRUE (activeByPass (bank, bank.extraSlots).empty());
    }
}

// A visit may end its own slot, switch off one ahead (not visited) or switch on one ahead (visited),
// as a slot that ends or steals another does while the render passes over the pool.
TEST (SlotBankActiveSlotsTest, APassSeesTheSlotsItSwitchesAheadOfItself)
{
    NaturalSettings settings;
    settings.slotCount = 130;
    SlotBank bank (settings, 48000.0);
    for (const std::size_t i : {0u, 5u, 63u, 64u, 70u, 127u, 129u})
        bank.setActive (bank.slots[i], true);
    std::vector<std::size_t> visited;
    for (auto i = bank.nextActive (bank.slots, 0); i < bank.slots.size();
         i = bank.nextActive (bank.slots, i + 1))
    {
        visited.push_back (i);
        if (i == 5)
        {
            bank.setActive (bank.slots[5], false);  // its own
            bank.setActive (bank.slots[64], false); // ahead, in the next word
            bank.setActive (bank.slots[100], true); // ahead
            bank.setActive (bank.slots[2], true);   // behind: not visited in this pass
        }
        if (i == 100)
            bank.setActive (bank.slots[101], true); // just ahead, in the same word
    }
    EXPECT_EQ (visited, (std::vector<std::size_t>{0, 5, 63, 70, 100, 101, 127, 129}));
    EXPECT_EQ (activeByPass (bank, bank.slots), activeByTest (bank.slots));
}
} // namespace
} // namespace halvek::sampler
