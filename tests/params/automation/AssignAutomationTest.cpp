// Assigning targets to slots on a copy of the live table: moves, frees, refusals.
#include "params/automation/AssignAutomation.h"
#include "tests/params/automation/AutomationFixture.h"

namespace halvek::drums
{
namespace
{
// Passes a table, a target and a slot to assignAutomation and compares the returned table with the
// expected bindings. The result is optional: no value means a refusal with nothing to write, while
// a table with the same bindings as before still counts as a result. The fixture publishes a kit
// first, and the surface built on it supplies the display names used as labels.
class AssignAutomationTest : public test::AutomationFixture
{
protected:
    AssignAutomationTest() { kitHost.publish (&kit); }
};

TEST_F (AssignAutomationTest, AssignmentsMoveFreeOrChangeNothing)
{
    // Each case starts from these two bindings, so the expected lists rely on assignAutomation
    // leaving its input unchanged.
    AutomationSlots live;
    live[2] = { "bus:kick.volume", "Old name" };
    live[6] = { "piece:snare.pitch", "Snare Pitch" };

    const struct
    {
        const char* name;
        const char* target;
        int slot;
        std::optional<std::vector<std::pair<int, std::string>>> bound; // none: nothing to write
    } cases[] = {
        { "moves to the new slot", "bus:kick.volume", 4, { { { 4, "bus:kick.volume" }, { 6, "piece:snare.pitch" } } } },
        { "slot -1 only frees", "bus:kick.volume", -1, { { { 6, "piece:snare.pitch" } } } },
        { "slot 40 only frees", "bus:kick.volume", 40, { { { 6, "piece:snare.pitch" } } } },
        { "replaces what the slot held", "bus:vazez.width", 6, { { { 2, "bus:kick.volume" }, { 6, "bus:vazez.width" } } } },
        { "channel need not exist", "bus:gone.solo", 0, { { { 0, "bus:gone.solo" }, { 2, "bus:kick.volume" }, { 6, "piece:snare.pitch" } } } },
        { "a send of a piece", "piece:kick.send:room", 31, { { { 2, "bus:kick.volume" }, { 6, "piece:snare.pitch" }, { 31, "piece:kick.send:room" } } } },
        { "master volume refused", "master.volume", 4, std::nullopt },
        { "bus output refused", "bus:kick.output", 2, std::nullopt },
        { "pre switch refused", "bus:kick.sendPre:rev", 4, std::nullopt },
        { "piece pan refused", "piece:snare.pan", 4, std::nullopt },
        { "return output refused", "return:rev.output", 4, std::nullopt },
        { "unparseable refused", "bus:kick", 1, std::nullopt },
        { "line break refused", "bus:ki\nck.volume", 1, std::nullopt },
        { "empty target with no slot frees nothing", "", -1, { { { 2, "bus:kick.volume" }, { 6, "piece:snare.pitch" } } } },
    };

    for (const auto& c : cases)
    {
        const auto result = assignAutomation (live, c.target, c.slot, surface);
        // A mismatch has to stop the test here, because the lines below dereference both
        // optionals.
        ASSERT_EQ (result.has_value(), c.bound.has_value()) << c.name;
        if (! result)
            continue;

        // Bound slots are gathered in ascending order, so the expected lists above must be sorted
        // by slot.
        std::vector<std::pair<int, std::string>> bound;
        for (int i = 0; i < automationSlotCount; ++i)
            if (! (*result)[static_cast<std::size_t> (i)].target.empty())
                bound.emplace_back (i, (*result)[static_cast<std::size_t> (i)].target);
        EXPECT_EQ (bound, *c.bound) << c.name;
    }
}

TEST_F (AssignAutomationTest, ARefusedTargetBoundElsewhereStaysBound)
{
    AutomationSlots live;
    // The binding is put in directly, since assigning this target is refused. A refusal returns no
    // table, so a caller has nothing that would drop slot 9.
    live[9] = { "master.volume", "Master Volume" };
    EXPECT_FALSE (assignAutomation (live, "master.volume", 4, surface));
    // Freeing alone is no assignment: it goes through.
    EXPECT_EQ (assignAutomation (live, "master.volume", -1, surface), AutomationSlots {});
}

TEST_F (AssignAutomationTest, TheLabelIsTheTargetsDisplayNameOfTheMoment)
{
    const auto result = assignAutomation ({}, "bus:vazez.send:room", 3, surface);
    ASSERT_TRUE (result);
    EXPECT_EQ ((*result)[3].label, "Vazez Room Send");

    // A channel the kit lacks is accepted as a target but has no display name, so its label is
    // empty.
    const auto unknownChannel = assignAutomation ({}, "bus:gone.volume", 3, surface);
    EXPECT_EQ ((*unknownChannel)[3].label, "");
}
} // namespace
} // namespace halvek::drums
