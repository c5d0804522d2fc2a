// Identifiers of the numbered velocity-curve parameters ("curve20", "curve20On").
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums
{
// "curve" and the number padded to two digits (never cut): 20 -> "curve20", 3 -> "curve03".
juce::String curveId (int number);
// The same followed by "On": 20 -> "curve20On".
juce::String curveOnId (int number);
} // namespace halvek::drums
