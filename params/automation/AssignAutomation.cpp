// Assigning automation slots.
#include "params/automation/AssignAutomation.h"

#include "params/automation/AutomationTargets.h"

namespace halvek::drums
{
// Works on a copy, freeing the target's old slot before filling the new one, so moving a target
// from slot 3 to slot 5 leaves 3 empty.
std::optional<AutomationSlots> assignAutomation (const AutomationSlots& live, const std::string& target, int slot,
                                                 const StateIds& surface)
{
    auto edited = live;

    if (! target.empty())
        for (auto& entry : edited)
            if (entry.target == target)
            {
                entry = {};
                break;
            }

    // A slot such as -1 returns here, before the target is checked, so even an unparsable one can
    // be freed.
    if (slot < 0 || slot >= automationSlotCount)
        return edited;

    const auto address = mixer::parseParameterId (target);
    if (! address || ! isAutomationTarget (*address) || ! isWritableAutomationTarget (target))
        return std::nullopt;

    edited[static_cast<std::size_t> (slot)] = { target, juce::String (surface.stateName (target)) };
    return edited;
}
} // namespace halvek::drums
