// Clamped number conversions for the kit readers.
#include "kit/record/JsonValues.h"

#include <cmath>
#include <limits>

namespace halvek::sampler
{
int clampToInt (double value)
{
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    if (std::isnan (value))
        return 0;
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return (int) std::trunc (value);
}

float clampToFloat (double value)
{
    constexpr double highest = (double) std::numeric_limits<float>::max();
    if (std::isnan (value))
        return 0.0f;
    if (value >= highest)
        return std::numeric_limits<float>::max();
    if (value <= -highest)
        return std::numeric_limits<float>::lowest();
    return (float) value;
}

int jsonToInt (const Json& value) { return clampToInt (value.get<double>()); }

float jsonToFloat (const Json& value) { return clampToFloat (value.get<double>()); }

int optionalInt (const Json& object, const char* key, int fallback)
{
    return clampToInt (object.value (key, (double) fallback));
}

float optionalFloat (const Json& object, const char* key, float fallback)
{
    return clampToFloat (object.value (key, (double) fallback));
}
} // namespace halvek::sampler
