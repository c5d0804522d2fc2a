// The value description of each mixer parameter kind: range, default, and whether it is a switch
// and whether it belongs to each of the two mix setups.
#pragma once

#include "params/ids/MixerIds.h"

#include <juce_core/juce_core.h>

namespace halvek::drums::mixer
{

struct ParameterSpec
{
    /** Plain ranges are linear (skew 1); attack, hold and decay carry a taper's functions. */
    juce::NormalisableRange<float> range{0.0f, 1.0f, 0.0f, 1.0f};
    /** The value when nothing is stored and the kit gives no default. */
    float defaultValue = 0.0f;
    /** A switch: range 0..1 with interval 1, stored values 0 or 1. */
    bool toggle = false;
    /** Kept inside each of the two mix setups; false for values kept once per kit. */
    bool perSetup = true;
};

/** The value description of a kind; any number outside the kinds gets the plain 0..1 range with
    default 0. */
ParameterSpec parameterSpec (What what);

/** The value description of an address's kind; only `what` is read. */
ParameterSpec parameterSpec (const ParameterAddress& address);

} // namespace halvek::drums::mixer
