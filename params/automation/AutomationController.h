// The 32 automation slots of one instrument: the live slot table read from the "automation" field,
// assignment, resolution against the loaded kit into the table the audio thread applies, and the
// tick that keeps host values and mixer values in step. Message thread, except tables().acquire()
// and the AutomationApplier that uses it.
#pragma once

#include "core/state/Field.h"
#include "params/automation/AutomationBinding.h"
#include "params/automation/AutomationSlots.h"
#include "params/automation/AutomationTables.h"
#include "params/host/HostParameters.h"
#include "params/stateids/StateIds.h"

#include <array>
#include <cstdint>
#include <functional>

namespace halvek::drums
{
class AutomationController
{
public:
    using Parameters = std::array<AutomationParameter*, automationSlotCount>;

    /** Reads the live table from the field and resolves it once. Resolved tables are published
        into `tables`, which the audio side (the processor's render) owns and applies. `hostParameters`
        (may be null) and `masterLink` name the host parameter "master", rebound to "output" by every
        resolve. The owner calls fieldChanged from the field's change callback. */
    AutomationController (Field<juce::String>& automationField, const Parameters& parameters, StateIds& surface,
                          AutomationTables& tables, HostParameters* hostParameters = nullptr, int masterLink = -1);

    /** The field changed (assignment, undo, preset, session, slot switch): the live table is
        replaced by the field's text and resolved again. */
    void fieldChanged();

    /** Binds `target` to `slot`, or only frees the slot holding it when `slot` lies outside 0..31,
        writing the field with the undo label "Automation"; an unusable target changes nothing. */
    void assign (const std::string& target, int slot);

    /** Checks every binding against the current kit, relabels the parameters, publishes a new
        table for the audio thread and rebinds the host parameter "master". */
    void resolve();

    /** Tick duty: resolves after a kit swap, then moves each active binding's value across in the
        direction it changed (state to host, or host to state without an undo step). */
    void sync();

    /** The first slot bound to `target`, or -1. */
    int slotOf (const std::string& target) const;
    /** The stored label of a slot; empty for a free slot or a number outside 0..31. */
    juce::String labelOf (int slot) const;

    const AutomationSlots& liveSlots() const { return live; }
    AutomationBinding& binding (int slot) { return bindings[static_cast<std::size_t> (slot)]; }
    const AutomationBinding& binding (int slot) const { return bindings[static_cast<std::size_t> (slot)]; }
    AutomationTables& tables() { return published; }
    /** The kit generation recorded by the last resolve. */
    std::uint64_t resolvedGeneration() const { return generation; }

    /** Called when a parameter's name changed (the host should refresh its parameter info). */
    std::function<void()> onParameterInfoChanged;

private:
    std::uint64_t kitGeneration() const;
    static float normalised (const juce::NormalisableRange<float>& range, float plain);

    Field<juce::String>& field;
    StateIds& surface;
    HostParameters* hostParameters;
    int masterLink;

    AutomationSlots live;
    std::array<AutomationBinding, automationSlotCount> bindings;
    AutomationTables& published;
    std::uint64_t generation = 0;
};
} // namespace halvek::drums
