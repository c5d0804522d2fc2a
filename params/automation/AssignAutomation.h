// Binding a mixer value to an automation slot, or freeing the slot that holds it, on a copy of the
// live slot table.
#pragma once

#include "params/automation/AutomationSlots.h"
#include "params/stateids/StateIds.h"

#include <optional>

namespace halvek::drums
{
/** The table after binding `target` to `slot`: the first slot that held the target is freed, then
    `slot` (when it lies in 0..31) takes the target with its current display name as label. None
    (nothing to write) when a slot is given and the target does not parse, is no accepted
    automation target, or cannot stand in the slot text. The channel need not exist in the kit. */
std::optional<AutomationSlots> assignAutomation (const AutomationSlots& live, const std::string& target, int slot,
                                                 const StateIds& surface);
} // namespace halvek::drums
