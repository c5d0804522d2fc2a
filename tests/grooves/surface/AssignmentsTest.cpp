// The per-piece assignment texts: the lines kept, the value after the first "=", the later line
// winning, and equality taken over the parsed choices.
#include "grooves/surface/Assignments.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
TEST (Assignments, LinesSplitAtTheFirstEqualsAndSkipLinesWithoutAValue)
{
    struct Case
    {
        const char* text;
        Assignments parsed;
    };
    const Case cases[] = {
        {"", {}},
        {"kick=std", {{"kick", "std"}}},
        {"kick=a=b", {{"kick", "a=b"}}},             // everything after the first "="
        {"kick=\nsnare", {}},                        // no value, no "="
        {"kick=std\nkick=soft", {{"kick", "soft"}}}, // the later line wins
        {"kick=std\nkick=", {{"kick", "std"}}},      // an empty value replaces nothing
        {" kick = std ", {{" kick ", " std "}}},     // taken as written
        {"a=1\r\nb=2\rc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"=orphan", {{"", "orphan"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseAssignments (c.text), c.parsed) << c.text;
}

TEST (Assignments, TextsAreTheSameWhenTheirChoicesAre)
{
    EXPECT_TRUE (sameAssignments ("kick=std\nsnare=soft\npad=\n", "snare=soft\nkick=std"));
    EXPECT_TRUE (sameAssignments ("", "pad=\nnothing"));
    EXPECT_FALSE (sameAssignments ("kick=std", "kick=std\nsnare=soft"));
    EXPECT_FALSE (sameAssignments ("kick=std", "kick=Std"));
}
} // namespace
} // namespace halvek::drums
