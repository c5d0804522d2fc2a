// The top-level member scan.
#include "kit/text/JsonMembers.h"

#include "kit/text/JsonScan.h"
#include "kit/text/TrimBlanks.h"

namespace halvek::sampler
{
std::vector<JsonMember> topLevelMembers (std::string_view json)
{
    std::vector<JsonMember> members;
    const auto open = json.find_first_not_of (" \t\r\n");
    if (open == std::string_view::npos || json[open] != '{')
        return members;

    // Outside strings, a valid text's first ':' at depth 1 after a member's start ends its key,
    // and the next ',' at depth 1 (or the object's '}') ends its value.
    int depth = 0;
    std::size_t from = open + 1, colon = std::string_view::npos;
    const auto endMember = [&] (std::size_t end) {
        if (colon == std::string_view::npos)
            return;
        const auto key = trimBlanks (json.substr (from, colon - from));
        if (key.size() >= 2)
            members.push_back ({ key.substr (1, key.size() - 2), trimBlanks (json.substr (colon + 1, end - colon - 1)) });
    };
    detail::forEachUnquoted (json, [&] (std::size_t i) {
        const char c = json[i];
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
        {
            if (--depth == 0)
            {
                endMember (i);
                return false;
            }
        }
        else if (depth == 1 && c == ':' && colon == std::string_view::npos)
            colon = i;
        else if (depth == 1 && c == ',')
        {
            endMember (i);
            from = i + 1;
            colon = std::string_view::npos;
        }
        return true;
    });
    return members;
}
} // namespace halvek::sampler
