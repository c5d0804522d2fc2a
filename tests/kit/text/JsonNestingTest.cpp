// The nesting scan that guards the JSON parsers: what counts as a level and what does not.
#include "kit/text/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek::sampler
{
namespace
{
// Feeds texts to a scan that tells whether JSON nests within a given limit, and checks the exact
// depth by trying the limit that should just pass and the one below it. Long runs of brackets come
// from a repeating helper.
std::string repeated (const char* text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

struct NestingCase
{
    const char* what;
    std::string text;
    int deepest; // the smallest limit the text passes
};
} // namespace

TEST (JsonNesting, CountsArraysAndObjectsOutsideStringsOnly)
{
    // In {"a": [{"b": [1]}]} two objects and two arrays are open at the innermost 1, hence 4. The
    // six stray closers count as nothing, so the [[1]] after them reaches 2.
    const NestingCase cases[] = {
        {"empty text", "", 0},
        {"scalars", "1 \"a\" true", 0},
        {"arrays and objects alike", "{\"a\": [{\"b\": [1]}]}", 4},
        {"siblings do not add up", "[[1], [2], {\"a\": [3]}]", 3},
        {"brackets in a string", "[\"[[[{{{\"]", 1},
        {"escaped quote keeps the string open", "[\"\\\"[[[\"]", 1},
        {"escaped backslash closes it", "[\"\\\\\", [[1]]]", 3},
        {"single-quoted strings hide brackets too", "['[[[', [1]]", 2},
        {"a double quote inside single quotes", "['\"', [1]]", 2},
        {"stray closers never go below zero", "]]]]}}[[1]]", 2},
        {"unclosed levels count", repeated ("[", 300), 300},
        {"deep after shallow siblings", repeated ("[]", 50) + repeated ("{\"a\":", 40), 40},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (jsonNestsWithin (c.text, c.deepest)) << c.what;
        // A text of depth 0 has no smaller limit to try.
        if (c.deepest > 0)
        {
            EXPECT_FALSE (jsonNestsWithin (c.text, c.deepest - 1)) << c.what;
        }
    }
}

TEST (JsonNesting, MessageNamesTheLimit)
{
    EXPECT_EQ (kitJsonTooDeepMessage(),
               "nested deeper than " + std::to_string (maxKitJsonNesting) + " levels");
}
} // namespace halvek::sampler
