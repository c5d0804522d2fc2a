// The bounds of skin descriptions.
#include "skin/model/SkinLimits.h"

namespace halvek::drums::skin
{
namespace
{
// Tests positions, sizes and visibility expressions against the limits set in the header, and
// words the messages for breaking them. A rectangle passes when its corner passes the point test
// and its size the size test.
bool within (int value, int low, int high)
{
    return value >= low && value <= high;
}

int termsOf (const std::string& expression)
{
    // Starts at one because separators stand between terms: "a==1 && b==2 || c==3" holds two of
    // them and counts 3.
    int terms = 1;
    for (std::size_t at = 0; at + 1 < expression.size(); ++at)
        if ((expression[at] == '&' && expression[at + 1] == '&') ||
            (expression[at] == '|' && expression[at + 1] == '|'))
        {
            ++terms;
            // Steps over the separator's second character, so "&&&" counts as one separator, just
            // as splitting the text at "&&" finds it once.
            ++at;
        }
    return terms;
}
} // namespace

bool pointInRange (const Point& p)
{
    return within (p.x, -maxSkinExtent, maxSkinExtent) && within (p.y, -maxSkinExtent, maxSkinExtent);
}

bool sizeInRange (const Point& size)
{
    return within (size.x, 0, maxSkinExtent) && within (size.y, 0, maxSkinExtent);
}

bool rectInRange (const Rect& r)
{
    return pointInRange ({r.x, r.y}) && sizeInRange ({r.w, r.h});
}

std::optional<std::string> expressionTooLarge (const std::string& expression, const std::string& key)
{
    if (expression.size() > maxExpressionLength)
        return key + " is longer than " + std::to_string (maxExpressionLength) + " characters";
    if (termsOf (expression) > maxExpressionTerms)
        return key + " has more than " + std::to_string (maxExpressionTerms) + " terms";
    return std::nullopt;
}

std::string extentRule()
{
    return "positions within -" + std::to_string (maxSkinExtent) + " to " + std::to_string (maxSkinExtent) +
           ", sizes up to " + std::to_string (maxSkinExtent);
}
} // namespace halvek::drums::skin
