// Clamped number conversions for the kit readers.
#include "kit/record/JsonValues.h"

#include <cmath>
#include <limits>

namespace halvek::sampler
{
// Turns JSON numbers into ints and floats by way of double. numberOf reads the raw value,
// optionalNumber adds the fallback for a missing key, and the public functions clamp the result.
// NaN is tested first and becomes 0, since it would fail both limit comparisons and reach the
// cast.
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
    // Both limits are excluded by now, so the cast is defined; 2.9 gives 2 and -2.9 gives -2.
    return (int) std::trunc (value);
}

float clampToFloat (double value)
{
    constexpr double highest = (double) std::numeric_limits<float>::max();
    if (std::isnan (value))
        return 0.0f;
    // Saturates at the largest finite float, so no infinity comes out.
    if (value >= highest)
        return std::numeric_limits<float>::max();
    if (value <= -highest)
        return std::numeric_limits<float>::lowest();
    return (float) value;
}

namespace
{
    // The library's double conversion refuses booleans, while its int and float conversions take
    // them as 1 and 0; numbers here follow the latter.
    double numberOf (const Json& value)
    {
        if (value.is_boolean())
            return value.get<bool>() ? 1.0 : 0.0;
        return value.get<double>();
    }

    double optionalNumber (const Json& object, const char* key, double fallback)
    {
        if (! object.is_object())
            return object.value (key, fallback); // throws the library's own error
        const auto found = object.find (key);
        // The fallback covers a missing key alone: a key that is present with null goes to
        // numberOf, which throws.
        return found == object.end() ? fallback : numberOf (*found);
    }
} // namespace

int jsonToInt (const Json& value) { return clampToInt (numberOf (value)); }

float jsonToFloat (const Json& value) { return clampToFloat (numberOf (value)); }

int optionalInt (const Json& object, const char* key, int fallback)
{
    return clampToInt (optionalNumber (object, key, (double) fallback));
}

float optionalFloat (const Json& object, const char* key, float fallback)
{
    return clampToFloat (optionalNumber (object, key, (double) fallback));
}
} // namespace halvek::sampler
