// Reads the plain decimal digit fields of identifiers and slot texts (slot numbers, insert
// positions), refusing any value that does not fit instead of letting it wrap.
#pragma once

#include <optional>
#include <string_view>

namespace halvek
{

/** The value of a field made only of the digits 0 to 9 (leading zeros allowed), or none when the
    field is empty, holds any other character (sign, blank) or names a number above INT_MAX. */
std::optional<int> parseDecimalField (std::string_view field) noexcept;

} // namespace halvek
