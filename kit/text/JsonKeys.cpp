// The key count scan of JSON texts.
#include "kit/text/JsonKeys.h"

#include "kit/text/JsonScan.h"

#include <unordered_set>
#include <vector>

namespace halvek::sampler
{
// Counts a key at each ':' that stands directly in an object, taking the string closed last as its
// name, against that object's limit and the text's. For {"a":{"a":1,"b":2}} the outer object has
// one key, the inner two, and the text two distinct ones.
bool jsonKeysWithin (std::string_view text, std::size_t maxPerObject, std::size_t maxDistinct)
{
    // Per open bracket: whether it is an object, and the keys it has had.
    struct Open
    {
        bool object;
        std::size_t keys;
    };
    std::vector<Open> open;
    // The views point into text, so no key is copied and long keys cost no extra storage.
    std::unordered_set<std::string_view> distinct;
    std::string_view lastString;
    return detail::forEachUnquoted (
        text,
        [&] (std::size_t i) {
            switch (text[i])
            {
                case '{':
                case '[':
                    open.push_back ({ text[i] == '{', 0 });
                    break;
                case '}':
                case ']':
                    // A stray closer is ignored, since pop_back on an empty vector is undefined.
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
            return true;
        },
        [&] (std::string_view string) { lastString = string; });
}
} // namespace halvek::sampler
