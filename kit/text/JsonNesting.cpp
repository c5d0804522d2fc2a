// The nesting scan of JSON texts.
#include "kit/text/JsonNesting.h"

#include "kit/text/JsonScan.h"

namespace halvek::sampler
{
// Counts brackets outside strings up and down, and ends the walk at the first opener past the
// limit: with maxDepth 2, "[[[" stops at the third byte.
bool jsonNestsWithin (std::string_view text, int maxDepth)
{
    int depth = 0;
    return detail::forEachUnquoted (text, [&] (std::size_t i) {
        const char c = text[i];
        if (c == '[' || c == '{')
            return ++depth <= maxDepth;
        if ((c == ']' || c == '}') && depth > 0)
            --depth;
        return true;
    });
}

std::string kitJsonTooDeepMessage()
{
    return "nested deeper than " + std::to_string (maxKitJsonNesting) + " levels";
}
} // namespace halvek::sampler
