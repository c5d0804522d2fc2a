// How the value of an insert parameter reads: the short text of popups, readouts and tooltips, and
// the text with units of menus and sentences.
#pragma once

#include "grooves/surface/KitSurface.h"
#include "params/ids/InsertParameterId.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace halvek::drums::skin
{
/** The short text of an "insert:" parameter id ("+2.6", "1.5k", "625 ms", "Off"); empty when the id
    does not parse, the parameter is not described or the surface has no insert host. */
juce::String insertHintText (const KitSurface& surface, std::string_view id);
/** The text with units ("2.6 dB", "1.5 kHz", "OUT"); empty when the parameter is not described. */
juce::String insertValueText (const KitSurface& surface, std::string_view id);

/** What a parameter's value is shown as above its stored value: +10 for the "output" and -10 for
    the "input" of a "fet_comp" insert, else 0. */
float insertDisplayOffset (const std::string& kind, const std::string& parameter);
/** The divisor of the shown value, which is also the size of a fine step: 10 for "attack" and
    "sustain" of a "transient" insert, else 1. */
float insertDisplayScale (const std::string& kind, const std::string& parameter);

/** The value of another parameter of the same insert as `id`. */
float siblingParameter (const KitSurface& surface, const InsertParameterId& id, const std::string& name);
} // namespace halvek::drums::skin
