// Small ASCII text helpers of the network layer: header names and URL parts are ASCII.
#pragma once

#include <string>

namespace halvek::net::detail
{
inline std::string lower (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

inline std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r\n") - first + 1);
}
} // namespace halvek::net::detail
