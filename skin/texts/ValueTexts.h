// How the current value of any state id reads: short for value popups and tooltips, with units for
// menus and routing sentences.
#pragma once

#include "grooves/surface/KitSurface.h"
#include "params/ids/InsertParameterId.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace halvek::drums::skin
{
/** "-12.3", "L30", "C", "12 ms", "+2", minus infinity...; empty for an id that is no state. */
juce::String hintValueText (const KitSurface& surface, std::string_view id);
/** "-3.5 dB", "On", "Inverted", "0.25 ms"...; empty for an id that is no state. */
juce::String valueText (const KitSurface& surface, std::string_view id);
/** The surface's level offset of a return, for the level of a "return:" channel; 0 otherwise. */
float returnLevelOffset (const KitSurface& surface, const mixer::ParameterAddress& address);
} // namespace halvek::drums::skin
