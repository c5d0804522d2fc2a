// The key count scan of JSON texts.
#include "kit/text/JsonKeys.h"

#include <unordered_set>
#include <vector>

namespace halvek::sampler
{
bool jsonKeysWithin (std::string_view text, std::size_t maxPerObject, std::size_t maxDistinct)
{
    // Per open bracket: whether it is an object, and the keys it has had.
    struct Open
    {
        bool object;
        std::size_t keys;
    };
    std::vector<Open> open;
    std::unordered_set<std::string_view> distinct;
    std::string_view lastString;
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
                lastString = text.substr (stringStart, i - stringStart);
            }
            continue;
        }
        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                stringStart = i + 1;
                break;
            case '{':
            case '[':
                open.push_back ({ c == '{', 0 });
                break;
            case '}':
            case ']':
                if (! open.empty())
                    open.pop_back();
                break;
            case ':':
                if (! open.empty() && open.back().object)
                {
                    if (++open.back().keys > maxPerObject)
                        return false;
                    if (distinct.insert (lastString).second && distinct.size() > maxDistinct)
                        return false;
                }
                break;
            default:
                break;
        }
    }
    return true;
}
} // namespace halvek::sampler
