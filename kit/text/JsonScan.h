// A walk over the characters of a JSON text that lie outside its strings, shared by the checks
// that run before a parser sees the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace halvek::sampler::detail
{
// Calls visit (index) for every byte outside a string, in order, until it returns false; returns
// whether the walk reached the end. Strings are quoted with '"' or '\'' (juce::JSON takes both)
// and may hold backslash escapes; the quotes themselves are not visited. Each string that closes
// is given to onString as it stands between its quotes (escapes not undone).
template <typename Visit, typename OnString>
bool forEachUnquoted (std::string_view text, Visit&& visit, OnString&& onString)
{
    char quote = 0;
    bool escaped = false;
    std::size_t stringStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
            {
                quote = 0;
                onString (text.substr (stringStart, i - stringStart));
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            stringStart = i + 1;
        }
        else if (! visit (i))
            return false;
    }
    return true;
}

template <typename Visit>
bool forEachUnquoted (std::string_view text, Visit&& visit)
{
    return forEachUnquoted (text, std::forward<Visit> (visit), [] (std::string_view) {});
}
} // namespace halvek::sampler::detail
