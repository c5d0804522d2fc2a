// What a skin control bound to a state id shows: the id's display spec (name, range, default,
// choices, unit), and whether a bind names a state of the kit surface at all.
#pragma once

#include "fx/kinds/InsertParameter.h"
#include "grooves/surface/KitSurface.h"
#include "params/ids/InsertParameterId.h"

#include <optional>
#include <string_view>

namespace halvek::drums::skin
{
/** The display spec of an "insert:" id, a mixer id or a piece or setting target (after alias
    resolution); none for anything else. */
std::optional<fx::InsertParamSpec> parameterSpec (const KitSurface& surface, std::string_view id);
/** The display spec of a mixer parameter: its canonical id and name, the mixer's range, the kit's
    default, the output names, "Normal"/"Inverted" or "Off"/"On" as choices, and "dB" for levels. */
fx::InsertParamSpec mixerParameterSpec (const KitSurface& surface, const mixer::ParameterAddress& address);

/** True when the id (after alias resolution) is an insert parameter, a piece, stem, trigger or
    curve target, or a mixer parameter of the loaded kit. */
bool isParameterId (const KitSurface& surface, std::string_view id);

/** The number of stereo outputs of the surface's mixer host; 16 without one. */
int stereoOutputCount (const KitSurface& surface);
} // namespace halvek::drums::skin
