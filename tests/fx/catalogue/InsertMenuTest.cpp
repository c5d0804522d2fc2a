// The insert menu's groups: category order, titles, catalogue order inside, no empty slot.
#include "fx/catalogue/InsertMenu.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
// Flattens the menu into one list, each title followed by its kinds' keys, so a single comparison
// checks group order, titles and the order inside each group.
TEST (InsertMenu, GroupsEveryKindButTheEmptySlotByCategory)
{
    std::vector<std::string> lines;
    for (const auto& group : insertMenu())
    {
        // The colon keeps a title from being mistaken for a key in the flattened list.
        lines.push_back (group.title + ":");
        for (const auto* entry : group.kinds)
            lines.push_back (entry->key);
    }
    // A missing, extra or moved kind fails here, as would an entry for the empty slot, so a new
    // kind needs its key added at its menu position.
    EXPECT_EQ (lines, (std::vector<std::string>{"EQ:",        "channel_eq",  "valve_eq",   "master_eq",
                                                "Dynamics:",  "fet_comp",    "bus_comp",   "dist_comp",
                                                "tube_opto",  "solid_opto",  "vca_160",    "broadcast_comp",
                                                "dyna_430",   "thrust_comp", "vari_mu",    "diode_609",
                                                "photo_comp", "transient",   "Colour:",    "saturation",
                                                "magneto",    "tube_drive",  "fet_output", "line_amp",
                                                "tape",       "Space:",      "reverb",     "ir_reverb"}));
}
} // namespace
} // namespace halvek::fx
