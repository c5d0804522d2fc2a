// The nesting scan of JSON texts.
#include "kit/text/JsonNesting.h"

namespace halvek::sampler
{
bool jsonNestsWithin (std::string_view text, int maxDepth)
{
    int depth = 0;
    char quote = 0;
    bool escaped = false;
    for (const char c : text)
    {
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

std::string kitJsonTooDeepMessage()
{
    return "nested deeper than " + std::to_string (maxKitJsonNesting) + " levels";
}
} // namespace halvek::sampler
