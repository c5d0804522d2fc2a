// Where a parameter reads as "off".
#include "fx/kinds/InsertParameter.h"

#include <cmath>

namespace halvek::fx
{
bool readsAsOff (const InsertParamSpec& spec, float value) noexcept
{
    float end = 0.0f;
    if (spec.offEnd == InsertParamSpec::offAtMin)
        end = spec.minValue;
    else if (spec.offEnd == InsertParamSpec::offAtMax)
        end = spec.maxValue;
    else
        return false;
    // The tolerance scales with the end: a top of 20000 reads as off from about 19980 up, a bottom
    // of 20 up to about 20.02.
    return std::abs (value - end) <= 0.001f * std::abs (end);
}
} // namespace halvek::fx
