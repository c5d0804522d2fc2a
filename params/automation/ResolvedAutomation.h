// The automation table as the audio thread applies it: per slot the indices, range and flags of
// the bound mixer value, resolved ahead of time so that the audio thread looks nothing up.
#pragma once

#include "params/automation/AutomationSlots.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace halvek::drums
{
struct ResolvedTarget
{
    /** The binding is usable with the kit the table was made for. */
    bool active = false;
    /** For a bus: the kit bus's stereo flag. */
    bool stereo = false;
    /** The address's scope (0 master, 1 bus, 2 piece, 3 return) and kind (mixer::What). */
    int scope = 0;
    int what = 0;
    /** Index in the kit's buses (scope 1), returns (scope 3) or pieces (scopes 0 and 2); -1 when
        not found. */
    int channelIndex = -1;
    /** For a send: index of its return in the kit's returns; -1 otherwise or when not found. */
    int returnIndex = -1;
    /** The target's range, with the remap functions of a taper. */
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
};

/** One resolved table. Immutable once published; freed only after the audio thread has moved on
    to a newer one. */
struct ResolvedAutomation
{
    /** The generation of the kit the table was made for (0: no kit); the audio thread applies the
        table only to the kit of that generation. */
    std::uint64_t kitGeneration = 0;
    /** Stamped when published; increases with every table. */
    std::uint64_t sequence = 0;
    std::array<ResolvedTarget, automationSlotCount> targets;
};
} // namespace halvek::drums
