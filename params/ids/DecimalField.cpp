// Overflow-checked reading of decimal digit fields.
#include "params/ids/DecimalField.h"

#include <limits>

namespace halvek
{

// Builds the value from the left, one digit at a time, and tests each step before taking it, so
// the int never overflows.
std::optional<int> parseDecimalField (std::string_view field) noexcept
{
    if (field.empty())
        return std::nullopt;

    constexpr int limit = std::numeric_limits<int>::max();
    int value = 0;

    for (const char c : field)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        const int digit = c - '0';

        // With a limit of 2147483647, value 214748364 still takes the digit 7, as (limit - 7) / 10
        // is 214748364; for the digit 8 the quotient drops to 214748363 and the field is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;

        value = value * 10 + digit;
    }

    return value;
}

} // namespace halvek
