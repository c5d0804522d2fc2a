// The value a skin slider bound to a kit-surface state writes when it is inverted. (The history
// step around a drag is the kit surface's gesture: KitSurface::beginGesture.)
#pragma once

#include "grooves/surface/KitSurface.h"

#include <string_view>

namespace halvek::drums::skin
{
/** The value a slider position writes: the position itself, or, for an inverted slider, the value
    at 1 - position along the id's range. */
double sliderStateValue (const KitSurface& surface, std::string_view id, double position, bool inverted);
} // namespace halvek::drums::skin
