// Identifiers of the numbered velocity-curve parameters.
#include "params/list/CurveIds.h"

namespace halvek::drums
{
juce::String curveId (int number)
{
    return "curve" + juce::String (number).paddedLeft ('0', 2);
}

juce::String curveOnId (int number)
{
    return curveId (number) + "On";
}
} // namespace halvek::drums
