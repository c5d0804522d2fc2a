// The top-level member scan: keys and value texts of valid JSON, whatever the values hold.
#include "kit/text/JsonMembers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace halvek::sampler
{
namespace
{
using Members = std::vector<std::pair<std::string, std::string>>;

// Collects the members that the scan finds at the top level of a JSON text into pairs of strings
// and compares them with the expected list. Keys and values are raw text: nothing is decoded, and
// a nested value stays one piece. Order and repeated keys are part of the comparison.
Members membersOf (std::string_view json)
{
    Members result;
    for (const auto& member : topLevelMembers (json))
        result.emplace_back (member.key, member.value);
    return result;
}
} // namespace

TEST (JsonMembers, KeysAndValueTextsInTheOrderWritten)
{
    // The value of a in the nested case runs to its own closing bracket, so the commas inside it
    // separate nothing. White space around a value is dropped but kept inside it, as in [ 1 ,\n 2
    // ]. Texts whose top level is not an object give an empty list.
    const struct
    {
        const char* what;
        std::string json;
        Members expected;
    } cases[] = {
        { "scalars", R"({"a": 1, "b":true ,"c" : null, "d": -2.5e3})",
          { { "a", "1" }, { "b", "true" }, { "c", "null" }, { "d", "-2.5e3" } } },
        { "nested values keep their separators",
          R"({ "a": [1, {"b": 2, "c": [3]}], "d": {"e": {"f": ","}} })",
          { { "a", R"([1, {"b": 2, "c": [3]}])" }, { "d", R"({"e": {"f": ","}})" } } },
        { "strings holding structure", R"({"a": "x,}:]", "b": "{\"c\": 1}", "d": "\\", "e": 5})",
          { { "a", R"("x,}:]")" }, { "b", R"("{\"c\": 1}")" }, { "d", R"("\\")" }, { "e", "5" } } },
        { "keys keep their escapes", R"({"q\"uote": 1, "start\u0050reset": 2, "a:b": 3})",
          { { R"(q\"uote)", "1" }, { R"(start\u0050reset)", "2" }, { "a:b", "3" } } },
        { "repeated keys each time", R"({"a": 1, "a": 2})", { { "a", "1" }, { "a", "2" } } },
        { "whitespace and lines around everything", "\n\t{\r\n  \"a\" :\n  [ 1 ,\n 2 ]\n  ,\n\"b\":{}\n}\n",
          { { "a", "[ 1 ,\n 2 ]" }, { "b", "{}" } } },
        { "an empty object", " { } ", {} },
        { "an array at the top", R"([{"a": 1}])", {} },
        { "a string at the top", R"("{\"a\": 1}")", {} },
        { "a number at the top", "12", {} },
        { "nothing", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (membersOf (c.json), c.expected) << c.what;
}
} // namespace halvek::sampler
