// How a skin slider bound to a kit-surface state edits it: the history step around a drag or a
// change that moves linked controls, and the value an inverted slider writes.
#pragma once

#include "core/state/State.h"
#include "grooves/surface/KitSurface.h"

#include <string_view>

namespace halvek::drums::skin
{
/** Opens the history step of an edit of the state id on the instrument's state: "Insert parameter"
    for insert parameters (with an insert host), the id's name for mixer parameters, "Edit" for
    other states (with tweaks). An open step stays as it is. */
void beginStateEdit (const KitSurface& surface, State& state, std::string_view id);
/** Closes the step beginStateEdit opened for that kind of id; it is recorded only when the state
    changed. Nothing when no step is open. */
void endStateEdit (const KitSurface& surface, State& state, std::string_view id);

/** The value a slider position writes: the position itself, or, for an inverted slider, the value
    at 1 - position along the id's range. */
double sliderStateValue (const KitSurface& surface, std::string_view id, double position, bool inverted);
} // namespace halvek::drums::skin
