// How a skin control's travel maps to a state id's value: the range (bounds, step, skew and the
// mixer's own tapers) of every id a skin element can bind, and the fine step of insert parameters.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace halvek::drums::skin
{
/** The range of a state id: the mixer's float range and tapers for mixer ids; for other ids the
    display description's bounds (0..1 without one), a step of 1 for choices, a skew that puts a centre
    value at mid travel (an equaliser's default, the geometric middle of a "Hz" range, the reverb
    size whose low decay is 1.8 s), 0.5 symmetric for centred scales, and the fine step. */
juce::NormalisableRange<double> stateRange (const KitSurface& surface, std::string_view id);

/** Whether an insert parameter steps finely: none when it is not engaged (no insert parameter,
    no insert host, choices, or a parameter that stays continuous), else yes or no. */
std::optional<bool> fineStepOf (const KitSurface& surface, std::string_view id);
/** The fine step's scale: 10 for "attack" and "sustain" of a "transient" insert, else 1. */
double stepScale (const KitSurface& surface, std::string_view id);
} // namespace halvek::drums::skin
