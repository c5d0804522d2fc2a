// The audio thread's side of the automation slots: once per block, the published table is applied
// to the kit being rendered, each slot only when its host value moved since it was last applied.
#pragma once

#include "params/automation/AutomationTables.h"
#include "params/host/AutomationParameter.h"

#include <array>
#include <cstdint>

namespace halvek::drums
{
class AutomationApplier
{
public:
    using Parameters = std::array<AutomationParameter*, automationSlotCount>;

    /** Audio thread. Acquires the published table and, when it was made for the kit of
        `renderingKitGeneration`, calls write (slot, target, plain value) for every active slot
        whose host value changed: the value converted with the target's range and snapped to it.
        A newer table applies every slot again. Lock-free; allocates nothing. */
    template <typename Write>
    void apply (AutomationTables& tables, std::uint64_t renderingKitGeneration, const Parameters& parameters,
                Write&& write) noexcept
    {
        const auto* table = tables.acquire();
        if (table == nullptr || table->kitGeneration == 0 || table->kitGeneration != renderingKitGeneration)
            return;

        if (table->sequence != appliedSequence)
        {
            lastApplied.fill (-1.0f);
            appliedSequence = table->sequence;
        }

        for (int slot = 0; slot < automationSlotCount; ++slot)
        {
            const auto& target = table->targets[static_cast<std::size_t> (slot)];
            if (! target.active)
                continue;

            const float value = parameters[static_cast<std::size_t> (slot)]->get();
            auto& last = lastApplied[static_cast<std::size_t> (slot)];
            if (value == last)
                continue;
            last = value;

            write (slot, target, target.range.snapToLegalValue (target.range.convertFrom0to1 (value)));
        }
    }

private:
    // Only the audio thread touches these: a resolve cannot race with the reset.
    std::array<float, automationSlotCount> lastApplied {};
    std::uint64_t appliedSequence = 0;
};
} // namespace halvek::drums
