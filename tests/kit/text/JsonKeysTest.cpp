// The key-count scan: which colons count as keys, and the per-object and distinct-key limits.
#include "kit/text/JsonKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek::sampler
{
namespace
{
// Builds objects with a chosen number of keys and runs them, with handwritten texts, through a
// scan that holds two limits at once: the keys in one object and the distinct keys in the whole
// text. The prefix keeps the keys of two objects apart or lets them coincide, since k0 and j0 are
// different keys while k0 twice is one.
std::string objectWithKeys (int count, const char* prefix)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ",\"" : "\"") + std::string (prefix) + std::to_string (i) + "\":" + std::to_string (i);
    return text + "}";
}

struct KeysCase
{
    const char* what;
    std::string text;
    std::size_t perObject;
    std::size_t distinct;
    bool within;
};
} // namespace

TEST (JsonKeys, CountsKeysOfObjectsOnlyAndComparesThemAsWritten)
{
    const KeysCase cases[] = {
        { "three keys pass a limit of three", objectWithKeys (3, "k"), 3, 10, true },
        { "four keys fail a limit of three", objectWithKeys (4, "k"), 3, 10, false },
        { "colons inside strings are no keys", R"({"a:b:c": "x:y:z", "d": "'e:f'"})", 2, 10, true },
        { "an escaped quote keeps the string open", R"({"a\":b": 1, "c": "\":"})", 2, 10, true },
        { "single-quoted strings as JUCE reads them", R"({'a:b': 'c:d', 'e': 1})", 2, 10, true },
        { "keys count per object, not per text", "[" + objectWithKeys (3, "k") + "," + objectWithKeys (3, "k") + "]", 3, 10, true },
        { "a nested object's keys are its own", R"({"a": {"b": 1, "c": 2}, "d": 3})", 2, 10, true },
        { "the same key twice is one distinct key", "[" + objectWithKeys (3, "k") + "," + objectWithKeys (3, "k") + "]", 3, 3, true },
        { "other keys in a second object are distinct", "[" + objectWithKeys (3, "k") + "," + objectWithKeys (3, "j") + "]", 3, 5, false },
        { "keys are compared with their escapes", R"([{"\u0061": 1}, {"a": 2}])", 1, 1, false },
        { "an unterminated string ends the scan without a key", R"({"a": "b:c, "d": 1)", 1, 10, true },
        { "stray closing brackets do not underflow", "]]}}" + objectWithKeys (2, "k"), 2, 10, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonKeysWithin (c.text, c.perObject, c.distinct), c.within) << c.what;
}

TEST (JsonKeys, TheDefaultLimitsLetTheLargestRealTextsThrough)
{
    // The keys are all different, so the default limit on distinct keys must also admit this many.
    EXPECT_TRUE (jsonKeysWithin (objectWithKeys ((int) maxJsonKeysPerObject, "k")));
    EXPECT_FALSE (jsonKeysWithin (objectWithKeys ((int) maxJsonKeysPerObject + 1, "k")));
}
} // namespace halvek::sampler
