// Assignment, resolution and tick synchronisation of the automation slots.
#include "params/automation/AutomationController.h"

#include "core/state/ScopedRestoring.h"
#include "params/automation/AssignAutomation.h"
#include "params/automation/AutomationTargets.h"
#include "params/automation/AutomationTexts.h"
#include "params/ids/KitLookups.h"
#include "params/ids/MixerRanges.h"

namespace halvek::drums
{
namespace
{
// Ties each stored slot to a host parameter and a mixer value. Text from the field becomes the
// live table, and resolving turns that into bindings for the message thread and a published table
// for the audio thread. The tick then compares both sides with the values last seen and copies
// across whichever moved. It reads ranges from the published table, so bindings and table must
// come from the same resolve.
float hostValueOf (const AutomationParameter& parameter)
{
    return static_cast<const juce::AudioProcessorParameter&> (parameter).getValue();
}

// Channel and return indices, stereo flag and range of an address in the kit.
ResolvedTarget resolveTarget (const sampler::KitDescription& kit, const mixer::ParameterAddress& address)
{
    ResolvedTarget target;
    target.scope = address.scope;
    target.what = static_cast<int> (address.what);

    if (address.scope == mixer::scopeBus)
    {
        target.channelIndex = findById (kit.buses, address.channel);
        if (target.channelIndex >= 0)
            target.stereo = kit.buses[static_cast<std::size_t> (target.channelIndex)].stereo;
    }
    else if (address.scope == mixer::scopeReturn)
        target.channelIndex = findById (kit.returns, address.channel);
    else
        target.channelIndex = findById (kit.pieces, address.channel);

    if (! address.target.empty())
        target.returnIndex = findById (kit.returns, address.target);

    target.range = mixer::parameterSpec (address).range;
    // A send needs both ends: with its channel found but its return missing, the target stays
    // inactive.
    target.active = target.channelIndex >= 0 && (address.what != mixer::What::send || target.returnIndex >= 0);
    return target;
}
} // namespace

AutomationController::AutomationController (Field<juce::String>& automationField, const Parameters& parameters,
                                            StateIds& stateIds, AutomationTables& tables, HostParameters* hosts,
                                            int master)
    : field (automationField), surface (stateIds), hostParameters (hosts), masterLink (master), published (tables)
{
    for (std::size_t i = 0; i < bindings.size(); ++i)
    {
        jassert (parameters[i] != nullptr);
        bindings[i].parameter = parameters[i];
    }

    // The bindings must already hold their parameters, because resolving dereferences every one of
    // them.
    live = parseAutomationSlots (field.get());
    resolve();
}

void AutomationController::fieldChanged()
{
    live = parseAutomationSlots (field.get());
    resolve();
}

void AutomationController::assign (const std::string& target, int slot)
{
    // The live table changes only through the field's change callback.
    if (const auto edited = assignAutomation (live, target, slot, surface))
        field.set (formatAutomationSlots (*edited), "Automation");
}

std::uint64_t AutomationController::kitGeneration() const
{
    const auto* kitHost = surface.attached().kitHost;
    return kitHost != nullptr ? kitHost->generation() : 0;
}

float AutomationController::normalised (const juce::NormalisableRange<float>& range, float plain)
{
    // The inner limit keeps the conversion within its range, the outer one catches rounding. In a
    // range of -60 to 12, a plain 20 is held at 12 and gives 1.
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, plain)));
}

void AutomationController::resolve()
{
    const auto* kit = surface.currentKit();
    auto table = std::make_unique<ResolvedAutomation>();
    // The applier skips a table of generation 0, so nothing is applied while no kit is loaded.
    table->kitGeneration = kit != nullptr ? kitGeneration() : 0;

    bool labelsChanged = false;
    for (int i = 0; i < automationSlotCount; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        const auto& slot = live[index];
        auto& binding = bindings[index];
        auto& resolved = table->targets[index];
        binding.boundTarget.clear();

        std::optional<mixer::ParameterAddress> address;
        if (! slot.target.empty() && kit != nullptr)
            address = surface.mixerAddress (slot.target);
        // Only the kinds the audio thread can apply, whatever the stored text says.
        if (address && isAutomationTarget (*address))
            resolved = resolveTarget (*kit, *address);

        auto* parameter = binding.parameter;
        if (! resolved.active)
        {
            // Drops indices found for only part of an address, so an inactive entry carries no
            // leftovers.
            resolved = {};
            labelsChanged |= parameter->setBinding ({}, {}, {});
            continue;
        }

        binding.boundTarget = slot.target;
        labelsChanged |= parameter->setBinding (slot.label,
                                                automationValueText (*address, resolved.range,
                                                                     surface.mixerTextContext (*address)),
                                                automationTextValue (resolved.range));

        // On resolve the mixer value wins: the host parameter is moved to it, and is notified only
        // when it differs.
        binding.lastStateValue = normalised (resolved.range, surface.stateValue (slot.target));
        if (hostValueOf (*parameter) != binding.lastStateValue)
            parameter->setValueNotifyingHost (binding.lastStateValue);
        // Read back rather than copied, so the next tick compares with what the parameter really
        // holds.
        binding.lastHostValue = hostValueOf (*parameter);
    }

    published.publish (std::move (table));

    if (hostParameters != nullptr)
        hostParameters->bind (masterLink, "output", {});

    // Recorded so that the next tick resolves again only after another kit swap.
    generation = kitGeneration();

    if (labelsChanged && onParameterInfoChanged)
        onParameterInfoChanged();
    if (hostParameters != nullptr && hostParameters->namesChanged)
    {
        hostParameters->namesChanged = false;
        if (onParameterInfoChanged)
            onParameterInfoChanged();
    }
}

void AutomationController::sync()
{
    // Must come before the loop, which would otherwise pair the old kit's ranges with the new
    // kit's values.
    if (kitGeneration() != generation)
        resolve();

    const auto* table = published.current();
    for (int i = 0; i < automationSlotCount && table != nullptr; ++i)
    {
        auto& binding = bindings[static_cast<std::size_t> (i)];
        if (binding.boundTarget.empty())
            continue;

        const auto& range = table->targets[static_cast<std::size_t> (i)].range;
        auto* parameter = binding.parameter;
        float stateValue = normalised (range, surface.stateValue (binding.boundTarget));
        const float hostValue = hostValueOf (*parameter);

        // The mixer side is tested first and wins when both moved: from 0.2 on both, a mixer value
        // of 0.5 and a host value of 0.7 end with the host at 0.5. If the host already holds the
        // mixer's value, nothing is sent.
        if (stateValue != binding.lastStateValue && stateValue != hostValue)
        {
            // A drag already has its gesture open, so only moves outside one are wrapped in their
            // own begin and end.
            if (! binding.gestureActive)
                parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (stateValue);
            if (! binding.gestureActive)
                parameter->endChangeGesture();
        }
        else if (hostValue != binding.lastHostValue)
        {
            // The host owns automation: its moves are no edits of the user's to undo.
            {
                const ScopedRestoring restoring (field.getState());
                surface.setStateValue (binding.boundTarget, range.convertFrom0to1 (hostValue));
            }
            // Read again because the mixer may store a different value than it was given. If 0.52
            // were stored as 0.5, remembering 0.52 would make the next tick take the difference
            // for a mixer edit and push it to the host.
            stateValue = normalised (range, surface.stateValue (binding.boundTarget));
        }

        binding.lastHostValue = hostValueOf (*parameter);
        binding.lastStateValue = stateValue;
    }

    // Retired tables can be freed only after the audio thread has acquired a newer one, which may
    // happen well after publishing, so each tick tries again.
    published.reclaim();
}

int AutomationController::slotOf (const std::string& target) const
{
    // Free slots hold an empty target, so an empty search would otherwise match the first free
    // slot.
    if (target.empty())
        return -1;
    for (int i = 0; i < automationSlotCount; ++i)
        if (live[static_cast<std::size_t> (i)].target == target)
            return i;
    return -1;
}

juce::String AutomationController::labelOf (int slot) const
{
    // Also covers the -1 that slotOf returns for an unbound target.
    if (slot < 0 || slot >= automationSlotCount)
        return {};
    return live[static_cast<std::size_t> (slot)].label;
}
} // namespace halvek::drums
