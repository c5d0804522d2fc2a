// kitrec_seeds DIR: writes the seed corpus of the kit JSON, custom kit and kit edits fuzz targets
// into DIR/kit_json, DIR/custom_kit and DIR/kit_edits.
#include "kit/testing/KitJson.h"
#include "kit/text/JsonNesting.h"

#include <filesystem>
#include <iostream>

namespace
{
using namespace halvek::sampler::testing;
using halvek::sampler::maxKitJsonNesting;

// Writes one folder of seeds for each of the three kit fuzz targets. The kit JSON seeds are
// altered copies of one small valid kit, the custom kit seeds are hand-written texts that refer to
// the kit named Source, and the edits seeds join a description and its edits with a NUL byte.
// Several seeds sit at or beyond the nesting limit to exercise both outcomes of that check.
// Exceptions pass up to main.
void writeSeeds (const std::filesystem::path& root)
{
    for (const auto* folder : { "kit_json", "custom_kit", "kit_edits" })
        std::filesystem::create_directories (root / folder);

    // Stays unchanged, since the later variants each start from a copy of it.
    const auto small = smallKit().json();
    writeTextFile ((root / "kit_json/small.json").string(), small.dump());

    auto features = small;
    // A finite double, yet far beyond what a float can hold.
    features["velocityMid"] = 1e300;
    // Json::array is spelled out because a bare brace list of string-first pairs would become an
    // object.
    features["chains"] = { { "master", Json::array ({ { { "type", "eq" }, { "version", 2 }, { "params", { { "a", 1 }, { "b", true } } } } }) },
                           { "bus:kick", Json::array() } };
    features["pieces"][0]["eq"] = Json::parse (R"([{"piece": [{"type": "lowCut", "hz": 5}]},
                                                  {"articulations": ["hit"], "mics": {"kick_in": [{"on": true}]}}])");
    features["triggers"][0]["roll"] = Json::object();
    features["triggers"][0]["strokes"] = Json::array ({ Json::object() });
    features["triggers"][0]["layer"] = { { "piece", "snare" }, { "articulation", "hit" }, { "alteration", "a" } };
    writeTextFile ((root / "kit_json/features.json").string(), features.dump());
    // Valid JSON whose root is an array, with the expected format key only in a nested object.
    writeTextFile ((root / "kit_json/array.json").string(), R"([1, {"format": "halvek-kit"}])");

    // Nesting: a take's "generated" value (kept verbatim, so copied recursively) just within and
    // far beyond the readers' nesting limit (the take itself stands 13 levels deep), and a
    // name full of brackets, which are text.
    auto deep = small;
    // The path accounts for the 13 levels: the root object, then an array and an object for each
    // of pieces, variants, articulations, alterations, layers and robins, so 1 + 6 * 2. Adding
    // maxKitJsonNesting - 13 arrays lands exactly on the limit. The tree itself holds only a
    // marker string.
    deep["pieces"][0]["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["generated"] = "@deep@";
    writeTextFile ((root / "kit_json/generated-at-limit.json").string(),
                   dumpWithRawValue (deep, "@deep@", nestedArraysText (maxKitJsonNesting - 13)));
    writeTextFile ((root / "kit_json/generated-6000-deep.json").string(),
                   dumpWithRawValue (deep, "@deep@", nestedArraysText (6000)));
    // A scan that counted brackets inside strings would see 600 levels opened and none closed.
    auto bracketName = small;
    bracketName["name"] = std::string (300, '[') + std::string (300, '{');
    writeTextFile ((root / "kit_json/brackets-in-name.json").string(), bracketName.dump());

    // The fuzzer's resolver knows only the kit name Source, so pieces must come from there to be
    // found.
    writeTextFile ((root / "custom_kit/minimal.json").string(),
                   R"({"format": "halvek-custom-kit", "version": 1, "name": "M",
                       "pieces": [{"id": "k", "from": {"kit": "Source", "piece": "kick"}}]})");
    // Mixes good and awkward references: the kit Nope resolves to an empty path, and the id bd
    // appears twice. The velocity ranges 1 to 60 and 61 to 127 meet without gap or overlap.
    writeTextFile ((root / "custom_kit/custom.json").string(), R"({
        "format": "halvek-custom-kit", "version": 1, "name": "C", "buses": [{"id": "drums", "name": "D"}],
        "pieces": [
            {"id": "bd", "from": {"kit": "Source", "piece": "kick"},
             "stems": {"kick_in": {"bus": "drums", "trimDb": -3, "delayMs": 20}},
             "variants": [{"from": {"kit": "Source", "piece": "snare", "variant": "soft"}, "mics": {"snare_top": "sub"}}],
             "velocityRanges": {"std": {"hit": [[1, 60], [61, 127]]}}},
            {"id": "hh", "from": {"kit": "Source", "piece": "hihat"}},
            {"id": "x", "from": {"kit": "Nope", "piece": "y"}},
            {"id": "bd", "from": {"kit": "Source", "piece": "snare"}}],
        "notes": {"kick": [35, 36]},
        "returns": [{"id": "r", "name": "R", "effect": "reverb_short"}]})");
    writeTextFile ((root / "custom_kit/deep.json").string(),
                   R"({"format": "halvek-custom-kit", "version": 1, "name": "D",
                       "pieces": [{"id": "k", "from": {"kit": "Source", "piece": "kick"}, "stems": )"
                       + nestedArraysText (3000) + "}]}");

    using namespace std::string_literals;
    // The s suffix matters: it makes the left side a std::string, so adding '\0' appends the
    // separator the fuzzer splits at. On a plain literal the same plus would be pointer
    // arithmetic. The edits change b, which the description has, bring in c, which it lacks, and
    // set y to null.
    writeTextFile ((root / "kit_edits/lists-by-id").string(),
                   R"({"pieces": [{"id": "a", "v": 1}, {"id": "b"}], "x": {"y": 1}})"s + '\0'
                       + R"({"pieces": [{"id": "b", "v": 2}, {"id": "c"}], "x": {"y": null}})");
    writeTextFile ((root / "kit_edits/arrays").string(), R"([[1], {"a": []}])"s + '\0' + R"([[], {"a": [{"id": "z"}]}])");
    // The outer object is one level, so maxKitJsonNesting - 1 arrays inside it reach the limit
    // exactly, on both sides of the separator.
    writeTextFile ((root / "kit_edits/deep-at-limit").string(), R"({"a": )"s + nestedArraysText (maxKitJsonNesting - 1) + "}" + '\0'
                                                                     + R"({"a": )" + nestedArraysText (maxKitJsonNesting - 1) + "}");
    // Only the edits nest too deeply, so the fuzzer returns before parsing either half.
    writeTextFile ((root / "kit_edits/deep-beyond-limit").string(), R"({"a": [1]})"s + '\0' + R"({"a": )"
                                                                         + nestedArraysText (6000) + "}");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kitrec_seeds DIR\n";
        return 1;
    }
    // Folder creation can throw, for example when a file already has the folder's name; the
    // message is printed and the exit code is 1.
    try
    {
        writeSeeds (argv[1]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
