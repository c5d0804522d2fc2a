// The kit edits file: what counts as an edits file, and how edits merge into a description.
#include "kit/edits/KitEdits.h"

#include "kit/testing/KitJson.h"
#include "kit/text/JsonNesting.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
    using Json = nlohmann::json;

    Json merged (Json target, const Json& edits)
    {
        applyKitEdits (target, edits);
        return target;
    }
} // namespace

class KitEditsFile : public test::IsolatedTest
{
protected:
    std::string write (const std::string& text)
    {
        const auto path = env.root().getChildFile ("kit.json.edits.json").getFullPathName().toStdString();
        testing::writeTextFile (path, text);
        return path;
    }
};

TEST_F (KitEditsFile, ValidFileGivesItsEditsValue)
{
    const auto path = write (R"({"format": "halvek-kit-edits", "other": 1, "edits": {"name": "New"}})");
    EXPECT_EQ (readKitEdits (path), (Json { { "name", "New" } }));
}

TEST_F (KitEditsFile, AnythingElseGivesNull)
{
    const char* texts[] = {
        "",
        "[1, 2]",
        R"({"format": "halvek-kit", "edits": {"name": "x"}})",
        R"({"format": 7, "edits": {"name": "x"}})",
        R"({"edits": {"name": "x"}})",
        R"({"format": "halvek-kit-edits"})",
        R"({"format": "halvek-kit-edits", "edits": null})",
        R"({"format": "halvek-kit-edits", /* note */ "edits": {}})",
        R"({"format": "halvek-kit-edits", "edits": {)",
    };
    for (const auto* text : texts)
        EXPECT_TRUE (readKitEdits (write (text)).is_null()) << text;
}

TEST_F (KitEditsFile, EditsNestedDeeperThanTheLimitGiveNull)
{
    // The file's object is one level, "edits" is the second.
    const auto edits = [] (int depth) {
        return R"({"format": "halvek-kit-edits", "edits": {"x": )" + testing::nestedArraysText (depth) + "}}";
    };
    const auto atLimit = readKitEdits (write (edits (maxKitJsonNesting - 2)));
    ASSERT_TRUE (atLimit.is_object());
    EXPECT_TRUE (atLimit.at ("x").is_array());
    EXPECT_TRUE (readKitEdits (write (edits (maxKitJsonNesting - 1))).is_null());
    EXPECT_TRUE (readKitEdits (write (edits (100000))).is_null());
}

TEST_F (KitEditsFile, MissingFileOrFolderGivesNull)
{
    EXPECT_TRUE (readKitEdits (env.root().getChildFile ("none.edits.json").getFullPathName().toStdString()).is_null());
    EXPECT_TRUE (readKitEdits (env.root().getFullPathName().toStdString()).is_null());
    EXPECT_TRUE (readKitEdits ("").is_null());
}

struct MergeCase
{
    const char* what;
    const char* target;
    const char* edits;
    const char* expected;
};

void PrintTo (const MergeCase& c, std::ostream* os) { *os << c.what; }

class KitEditsMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P (KitEditsMerge, GivesTheExpectedDocument)
{
    const auto& c = GetParam();
    EXPECT_EQ (merged (Json::parse (c.target), Json::parse (c.edits)), Json::parse (c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Table, KitEditsMerge,
    ::testing::Values (
        MergeCase { "pieces by id keep order, new ones appended in edit order",
                    R"({"pieces": [{"id": "kick", "trimDb": 0, "name": "K"}, {"id": "snare", "trimDb": 0}]})",
                    R"({"pieces": [{"id": "tom", "n": 1}, {"id": "snare", "trimDb": -3}, {"id": "crash"}]})",
                    R"({"pieces": [{"id": "kick", "trimDb": 0, "name": "K"}, {"id": "snare", "trimDb": -3}, {"id": "tom", "n": 1}, {"id": "crash"}]})" },
        MergeCase { "edit without id turns to element merging, lengths differ: unchanged",
                    R"({"a": [{"id": "x", "v": 1}, {"id": "y", "v": 2}]})", R"({"a": [{"v": 9}]})",
                    R"({"a": [{"id": "x", "v": 1}, {"id": "y", "v": 2}]})" },
        MergeCase { "edit without id, same length: element by element", R"([{"id": "x", "v": 1}])", R"([{"v": 9}])",
                    R"([{"id": "x", "v": 9}])" },
        MergeCase { "empty edits leave objects", R"([{"id": "x"}])", "[]", R"([{"id": "x"}])" },
        MergeCase { "empty edits replace numbers", "[1, 2]", "[]", "[]" },
        MergeCase { "mixed arrays are replaced", R"([{"id": "x"}, 3])", R"([{"id": "x", "v": 1}])", R"([{"id": "x", "v": 1}])" },
        MergeCase { "edits into an empty array of objects with equal length 0", "[]", R"([{"id": "x"}])", "[]" },
        MergeCase { "only the first of two equal ids is edited", R"([{"id": "a", "v": 1}, {"id": "a", "v": 2}])",
                    R"([{"id": "a", "v": 5}])", R"([{"id": "a", "v": 5}, {"id": "a", "v": 2}])" },
        MergeCase { "second of two new equal ids merges into the first", R"([{"id": "a"}])",
                    R"([{"id": "b", "v": 1}, {"id": "b", "w": 2}])", R"([{"id": "a"}, {"id": "b", "v": 1, "w": 2}])" },
        MergeCase { "ids compare as JSON values", R"([{"id": "1"}])", R"([{"id": "1", "v": 1}])", R"([{"id": "1", "v": 1}])" },
        MergeCase { "null removes a key, deeply", R"({"a": {"b": 1, "c": 2}, "d": 3})", R"({"a": {"b": null}, "d": null})",
                    R"({"a": {"c": 2}})" },
        MergeCase { "null for a missing key is nothing", R"({"a": 1})", R"({"z": null})", R"({"a": 1})" },
        MergeCase { "scalar replaces object", R"({"a": {"b": 1}})", R"({"a": 5})", R"({"a": 5})" },
        MergeCase { "object replaces scalar", R"({"a": 5})", R"({"a": {"b": 1}})", R"({"a": {"b": 1}})" },
        MergeCase { "non-object edits replace the whole description", R"({"a": 1})", "[1]", "[1]" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });
} // namespace halvek::sampler
