// Trimming the ASCII blanks off a text: JSON's whitespace and the blanks of line-based texts.
#pragma once

#include <string_view>

namespace halvek::sampler
{
// Space, tab, vertical tab, form feed, carriage return and line feed trimmed off both ends.
inline std::string_view trimBlanks (std::string_view text)
{
    constexpr std::string_view blanks = " \t\v\f\r\n";
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (blanks) - first + 1);
}
} // namespace halvek::sampler
