// The kit description reader: every section, samples location, edits, natural facts, containers,
// seals and the exact error texts with the kit path in front.
#include "kit/reader/KitReader.h"

#include "kit/container/KitContainerWriter.h"
#include "kit/facts/NaturalFactsWriter.h"
#include "kit/seal/Seal.h"
#include "kit/testing/KitJson.h"
#include "sampler/samples/SampleLocator.h"
#include "sampler/samples/SampleSourceKey.h"
#include "tests/kit/record/ThrowsWith.h"
#include "kit/text/JsonNesting.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

namespace halvek::sampler
{
namespace
{
    using testing::errorOf;
    using testing::Json;

    PieceFacts someFacts (std::uint64_t fingerprint)
    {
        PieceFacts facts;
        facts.fingerprint = fingerprint;
        facts.reference = 0.25;
        CellFacts cell;
        cell.duration = 1.5f;
        for (auto& profile : cell.profiles)
            profile = { 0.5f, std::vector<std::uint8_t> (11, 3) };
        facts.cells.push_back (cell);
        return facts;
    }
} // namespace

class KitReader : public test::IsolatedTest
{
protected:
    std::string folder() const { return env.root().getFullPathName().toStdString(); }

    std::string write (const std::string& name, const std::string& text)
    {
        const auto path = folder() + "/" + name;
        testing::writeTextFile (path, text);
        return path;
    }

    std::string writeKit (const Json& document, const std::string& name = "kit.json")
    {
        return write (name, document.dump (1));
    }

    KitDescription read (const std::string& path, const SampleLocator* locator = nullptr)
    {
        return readKitDescription (path, {}, locator);
    }
};

TEST_F (KitReader, ReadsEverySectionOfASmallKit)
{
    const auto path = writeKit (testing::smallKit().json());
    const auto kit = read (path);

    EXPECT_EQ (kit.name, "Small Kit");
    EXPECT_FALSE (kit.custom);
    EXPECT_TRUE (kit.skipped.empty());
    EXPECT_EQ (kit.velocityMid, 64);
    EXPECT_EQ (kit.samples, folder() + "/Samples");
    EXPECT_FALSE (kit.samplesFound);
    EXPECT_EQ (kit.sampleSource.name, "Small Kit");
    EXPECT_TRUE (kit.sampleSource.id.empty());
    EXPECT_EQ (kit.natural, nullptr);

    ASSERT_EQ (kit.buses.size(), 4u);
    EXPECT_EQ (kit.buses[2].id, "oh");
    EXPECT_TRUE (kit.buses[2].stereo);
    ASSERT_EQ (kit.returns.size(), 1u);
    ASSERT_EQ (kit.chains.size(), 1u);
    EXPECT_EQ (kit.chains[0].node, "return:reverb");
    ASSERT_EQ (kit.chains[0].inserts.size(), 1u);
    EXPECT_EQ (kit.chains[0].inserts[0].type, "reverb");
    EXPECT_EQ (kit.chains[0].inserts[0].params.at ("mode"), 1.0f);
    EXPECT_EQ (kit.chains[0].inserts[0].version, 1);

    ASSERT_EQ (kit.pieces.size(), 3u);
    EXPECT_EQ (kit.pieces[1].variants.size(), 2u);
    EXPECT_EQ (kit.pieces[2].stems[0].bus, 2);
    EXPECT_TRUE (kit.pieces[0].qualifiedId.empty());

    ASSERT_EQ (kit.triggers.size(), 6u);
    const auto& pedal = kit.triggers[4];
    EXPECT_EQ (pedal.kind, TriggerKind::hihatCC);
    ASSERT_EQ (pedal.ranges.size(), 2u);
    EXPECT_EQ (pedal.ranges[0].trigger, 2);
    EXPECT_EQ (pedal.ranges[1].trigger, 3);
    EXPECT_EQ (kit.triggers[5].kind, TriggerKind::flam);
    EXPECT_EQ (kit.triggers[5].grace.delayMs, 25.0f);

    ASSERT_EQ (kit.mappings.size(), 1u);
    const auto& notes = kit.mappings[0].notes;
    ASSERT_EQ (notes.size(), 6u);
    EXPECT_EQ (notes[0].trigger, 2); // members come in key order: hihat_closed first
    EXPECT_EQ (notes[0].notes, std::vector<int> { 42 });
    EXPECT_EQ (notes[2].trigger, 4);
    EXPECT_EQ (notes[4].trigger, 1);
    EXPECT_EQ (notes[4].notes, (std::vector<int> { 38, 40 }));

    ASSERT_EQ (kit.rules.size(), 1u);
    EXPECT_EQ (kit.rules[0].name, "standard");
    ASSERT_EQ (kit.rules[0].rules.size(), 1u);
    EXPECT_EQ (kit.rules[0].rules[0].piece, 2);
}

TEST_F (KitReader, DefaultRecordHasTheDocumentedDefaults)
{
    const KitDescription kit;
    EXPECT_TRUE (kit.samplesFound);
    EXPECT_FALSE (kit.custom);
    EXPECT_EQ (kit.velocityMid, 64);
    EXPECT_EQ (kit.natural, nullptr);
    EXPECT_TRUE (kit.pieces.empty());
}

TEST_F (KitReader, KitIdQualifiesEveryPieceId)
{
    const auto kit = read (writeKit (testing::smallKit().set ("id", "tg").json()));
    EXPECT_EQ (kit.id, "tg");
    EXPECT_EQ (kit.pieces[0].qualifiedId, "tg.kick");
    EXPECT_EQ (kit.pieces[2].qualifiedId, "tg.hihat");
}

TEST_F (KitReader, VelocityMidIsLimited)
{
    const std::pair<std::optional<Json>, int> cases[] = { { 1, 2 },       { 200, 126 },  { 64.9, 64 }, { 2, 2 },
                                                          { 3, 3 },       { 1e300, 126 }, { -1e300, 2 }, { true, 2 },
                                                          { std::nullopt, 64 } };
    for (const auto& [value, expected] : cases)
    {
        auto document = testing::smallKit().json();
        if (value)
            document["velocityMid"] = *value;
        EXPECT_EQ (read (writeKit (document)).velocityMid, expected) << (value ? value->dump() : "absent");
    }
}

TEST_F (KitReader, SamplesResolveAgainstTheKitFolderUnlessAbsolute)
{
    const std::pair<const char*, std::string> cases[] = {
        { "Samples", folder() + "/Samples" }, { "/abs/Samples", "/abs/Samples" }, { "C:/Samples", "C:/Samples" },
        { "../Shared", folder() + "/../Shared" },
    };
    for (const auto& [samples, expected] : cases)
        EXPECT_EQ (read (writeKit (testing::smallKit().set ("samples", samples).json())).samples, expected);
}

TEST_F (KitReader, SamplesFolderThatExistsIsFound)
{
    std::filesystem::create_directory (folder() + "/Samples");
    EXPECT_TRUE (read (writeKit (testing::smallKit().json())).samplesFound);
}

TEST_F (KitReader, SampleSourceIsReadAndProbesDecideTheFolder)
{
    std::filesystem::create_directories (folder() + "/Samples/kick");
    auto document = testing::smallKit().json();
    document["sampleSource"] = { { "probes", { "kick", "snare" } } };
    auto kit = read (writeKit (document));
    EXPECT_EQ (kit.sampleSource.name, "Small Kit");
    EXPECT_EQ (kit.sampleSource.probes, (std::vector<std::string> { "kick", "snare" }));
    EXPECT_FALSE (kit.samplesFound);

    std::filesystem::create_directories (folder() + "/Samples/snare");
    document["sampleSource"]["name"] = "Shared Source";
    kit = read (writeKit (document));
    EXPECT_EQ (kit.sampleSource.name, "Shared Source");
    EXPECT_TRUE (kit.samplesFound);
}

TEST_F (KitReader, LocatorAnswerReplacesSamplesThatWereNotFound)
{
    const auto elsewhere = folder() + "/Elsewhere";
    std::filesystem::create_directory (elsewhere);
    SampleSource source;
    source.name = "Small Kit";
    const SampleLocator locator ({}, { { sampleSourceKey (source), elsewhere } });

    const auto kit = read (writeKit (testing::smallKit().json()), &locator);
    EXPECT_EQ (kit.samples, elsewhere);
    EXPECT_TRUE (kit.samplesFound);

    const SampleLocator empty;
    const auto notFound = read (writeKit (testing::smallKit().json()), &empty);
    EXPECT_EQ (notFound.samples, folder() + "/Samples");
    EXPECT_FALSE (notFound.samplesFound);
}

TEST_F (KitReader, BusPanIsLimited)
{
    auto document = testing::smallKit().json();
    document["buses"][0]["pan"] = 3;
    document["buses"][1]["pan"] = -7;
    const auto kit = read (writeKit (document));
    EXPECT_EQ (kit.buses[0].pan, 1.0f);
    EXPECT_EQ (kit.buses[1].pan, -1.0f);
    EXPECT_EQ (kit.buses[2].pan, 0.0f);
}

TEST_F (KitReader, ChainsComeInKeyOrderBeforeDefaultReverbChains)
{
    auto document = testing::smallKit().json();
    document["returns"].push_back (testing::returnJson ("room", "reverb_short"));
    document["returns"].push_back (testing::returnJson ("plate", "plate"));
    document["chains"] = {
        { "master", Json::array ({ { { "type", "limiter" } } }) },
        { "bus:kick", Json::array ({ { { "type", "bus_comp" }, { "bypass", true }, { "version", 3 },
                                       { "params", { { "attack", 10 }, { "on", true } } } } }) },
        { "return:room", Json::array ({ { { "type", "eq" } } }) },
    };
    const auto kit = read (writeKit (document));
    ASSERT_EQ (kit.chains.size(), 4u);
    EXPECT_EQ (kit.chains[0].node, "bus:kick");
    EXPECT_EQ (kit.chains[1].node, "master");
    EXPECT_EQ (kit.chains[2].node, "return:room");
    EXPECT_EQ (kit.chains[3].node, "return:reverb");
    const auto& comp = kit.chains[0].inserts.at (0);
    EXPECT_TRUE (comp.bypass);
    EXPECT_EQ (comp.version, 3);
    EXPECT_EQ (comp.params.at ("attack"), 10.0f);
    EXPECT_EQ (comp.params.at ("on"), 1.0f);
    ASSERT_EQ (kit.chains[2].inserts.size(), 1u); // the explicit chain wins over the short reverb
    EXPECT_EQ (kit.chains[2].inserts[0].type, "eq");
}

TEST_F (KitReader, ShortReverbReturnGetsModeZero)
{
    KitDescription kit;
    kit.returns = readReturns (Json::parse (R"({"b": {"id": "s", "name": "S", "effect": "reverb_short", "volumeDb": -3}})"));
    ASSERT_EQ (kit.returns.size(), 1u);
    EXPECT_EQ (kit.returns[0].volumeDb, -3.0f);
    addDefaultReverbChains (kit);
    addDefaultReverbChains (kit);
    ASSERT_EQ (kit.chains.size(), 1u);
    EXPECT_EQ (kit.chains[0].inserts[0].params.at ("mode"), 0.0f);
}

struct KitErrorCase
{
    const char* what;
    std::function<void (Json&)> edit;
    std::string message; // after "<kit path>: "
};

void PrintTo (const KitErrorCase& c, std::ostream* os) { *os << c.what; }

class KitReaderErrors : public KitReader, public ::testing::WithParamInterface<KitErrorCase>
{
};

TEST_P (KitReaderErrors, NameTheKitPathAndTheProblem)
{
    auto document = testing::smallKit().json();
    GetParam().edit (document);
    const auto path = writeKit (document);
    EXPECT_EQ (errorOf ([&] { read (path); }), path + ": " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P (
    Table, KitReaderErrors,
    ::testing::Values (
        KitErrorCase { "version text", [] (Json& j) { j["version"] = "1"; }, "not a halvek-kit version 1" },
        KitErrorCase { "version 2", [] (Json& j) { j["version"] = 2; }, "not a halvek-kit version 1" },
        KitErrorCase { "version true", [] (Json& j) { j["version"] = true; }, "not a halvek-kit version 1" },
        KitErrorCase { "other format", [] (Json& j) { j["format"] = "halvek-skin"; }, "not a halvek-kit version 1" },
        KitErrorCase { "no format", [] (Json& j) { j.erase ("format"); }, "[json.exception.out_of_range.403] key 'format' not found" },
        KitErrorCase { "no name", [] (Json& j) { j.erase ("name"); }, "[json.exception.out_of_range.403] key 'name' not found" },
        KitErrorCase { "samples number", [] (Json& j) { j["samples"] = 3; }, "[json.exception.type_error.302] type must be string, but is number" },
        KitErrorCase { "sampleSource text", [] (Json& j) { j["sampleSource"] = "x"; }, "[json.exception.type_error.306] cannot use value() with string" },
        KitErrorCase { "bus without stereo", [] (Json& j) { j["buses"][0].erase ("stereo"); }, "[json.exception.out_of_range.403] key 'stereo' not found" },
        KitErrorCase { "chain for unknown bus", [] (Json& j) { j["chains"] = { { "bus:nope", Json::array() } }; }, "chain for unknown node bus:nope" },
        KitErrorCase { "chain for missing return", [] (Json& j) { j.erase ("returns"); j["chains"] = { { "return:reverb_long", Json::array() } }; },
                       "chain for unknown node return:reverb_long" },
        KitErrorCase { "insert type number", [] (Json& j) { j["chains"] = { { "master", { { { "type", 1 } } } } }; },
                       "[json.exception.type_error.302] type must be string, but is number" },
        KitErrorCase { "param text", [] (Json& j) { j["chains"] = { { "master", { { { "type", "eq" }, { "params", { { "a", "x" } } } } } } }; },
                       "[json.exception.type_error.302] type must be number, but is string" },
        KitErrorCase { "natural number", [] (Json& j) { j["natural"] = 5; }, "[json.exception.type_error.302] type must be string, but is number" },
        KitErrorCase { "mapping unknown trigger", [] (Json& j) { j["mappings"][0]["notes"]["nope"] = { 1 }; }, "trigger nope" },
        KitErrorCase { "mapping notes number", [] (Json& j) { j["mappings"][0]["notes"]["kick"] = 36; }, "[json.exception.type_error.302] type must be array, but is number" },
        KitErrorCase { "mapping note text", [] (Json& j) { j["mappings"][0]["notes"]["kick"] = { "36" }; }, "[json.exception.type_error.302] type must be number, but is string" },
        KitErrorCase { "triggers as object", [] (Json& j) { j["triggers"] = { { "k", testing::triggerJson ("kick", "kick") } }; },
                       "[json.exception.type_error.305] cannot use operator[] with a numeric argument with object" },
        KitErrorCase { "trigger of missing piece", [] (Json& j) { j["triggers"][0]["piece"] = "snare2"; }, "piece snare2" },
        KitErrorCase { "trigger kind", [] (Json& j) { j["triggers"][0]["kind"] = "Hit"; }, "trigger kind Hit" },
        KitErrorCase { "stem bus", [] (Json& j) { j["pieces"][0]["stems"][0]["bus"] = "sub"; }, "bus sub" },
        KitErrorCase { "rule piece", [] (Json& j) { j["rules"]["standard"][0]["piece"] = "ride"; }, "rule piece ride" },
        KitErrorCase { "no rules", [] (Json& j) { j.erase ("rules"); }, "[json.exception.out_of_range.403] key 'rules' not found" },
        KitErrorCase { "no mappings", [] (Json& j) { j.erase ("mappings"); }, "[json.exception.out_of_range.403] key 'mappings' not found" },
        KitErrorCase { "pedal range to nothing", [] (Json& j) { j["triggers"][4]["ranges"][0][2] = "gone"; }, "trigger gone" },
        KitErrorCase { "too many pieces", [] (Json& j) { while (j["pieces"].size() <= maxKitPieces) j["pieces"].push_back (j["pieces"][0]); },
                       "more than 1024 pieces" },
        KitErrorCase { "too many triggers", [] (Json& j) { while (j["triggers"].size() <= maxKitTriggers) j["triggers"].push_back (j["triggers"][0]); },
                       "more than 8192 triggers" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST_F (KitReader, VersionAsFloatOneIsAccepted)
{
    auto document = testing::smallKit().json();
    document["version"] = 1.0;
    EXPECT_EQ (read (writeKit (document)).name, "Small Kit");
}

TEST_F (KitReader, UnreadableOrMalformedTextsNameThePath)
{
    const auto missing = folder() + "/missing.json";
    EXPECT_EQ (errorOf ([&] { read (missing); }), missing + ": cannot open");
    EXPECT_EQ (errorOf ([&] { read (folder()); }), folder() + ": cannot open");

    const auto broken = write ("broken.json", "{\"format\": ");
    EXPECT_EQ (errorOf ([&] { read (broken); }).rfind (broken + ": parse error: [json.exception.parse_error.101]", 0), 0u);

    const auto huge = write ("huge.json", "{\"format\": \"halvek-kit\", \"version\": 1e400}");
    EXPECT_EQ (errorOf ([&] { read (huge); }),
               huge + ": parse error: [json.exception.out_of_range.406] number overflow parsing '1e400'");

    const auto comment = write ("comment.json", "{/* no */}");
    EXPECT_EQ (errorOf ([&] { read (comment); }).rfind (comment + ": parse error: [json.exception.parse_error.101]", 0), 0u);
}

TEST_F (KitReader, DocumentThatIsNoObjectIsRefusedWithItsPath)
{
    for (const char* text : {"[1, 2]", "5", "\"kit\"", "null"})
    {
        const auto path = write ("other.json", text);
        EXPECT_EQ (errorOf ([&] { read (path); }), path + ": not a kit description (a JSON object)") << text;
        EXPECT_EQ (errorOf ([&] { readKit (path, nullptr); }), path + ": not a kit description (a JSON object)") << text;
    }
}

TEST_F (KitReader, EditsFileChangesPiecesButNotTheFormatCheck)
{
    const auto path = writeKit (testing::smallKit().json());
    write ("kit.json.edits.json", R"({"format": "halvek-kit-edits", "edits": {
        "format": "other", "name": "Edited",
        "pieces": [{"id": "snare", "trimDb": -4}, {"id": "kick", "name": "Big Kick"}],
        "returns": null}})");
    const auto kit = read (path);
    EXPECT_EQ (kit.name, "Edited");
    EXPECT_EQ (kit.pieces[0].name, "Big Kick");
    EXPECT_EQ (kit.pieces[1].trimDb, -4.0f);
    EXPECT_TRUE (kit.returns.empty());
    EXPECT_TRUE (kit.chains.empty());

    write ("kit.json.edits.json", R"({"format": "halvek-kit-edits", "edits": {"name": 5}})");
    EXPECT_EQ (errorOf ([&] { read (path); }), path + ": [json.exception.type_error.302] type must be string, but is number");

    write ("kit.json.edits.json", R"({"format": "halvek-kit-edits", "edits": {"name": "x"})");
    EXPECT_EQ (read (path).name, "Small Kit");
}

// The small kit with the raw JSON text `generated` as the "generated" value of its first take,
// which stands 13 levels deep in the document.
std::string kitWithGenerated (const std::string& generated)
{
    auto document = testing::smallKit().json();
    document["pieces"][0]["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["generated"] = "@generated@";
    return testing::dumpWithRawValue (document, "@generated@", generated);
}
constexpr int takeDepth = 13;

TEST_F (KitReader, TextsNestedTooDeepAreRefusedBeforeParsingEvenOnASmallStack)
{
    // 6000 levels make a 12 KB kit; nlohmann copies values recursively, kitinfo's thread crashed.
    const auto deepGenerated = write ("generated.json", kitWithGenerated (testing::nestedArraysText (6000)));
    const auto deepDocument = write ("document.json", "{\"format\": \"halvek-kit\", \"x\": " + testing::nestedArraysText (100000) + "}");
    const auto deepName = write ("name.json", testing::dumpWithRawValue (testing::smallKit().json(), "Small Kit",
                                                                         "\"" + std::string (6000, '[') + "\""));
    const auto expected = [] (const std::string& path) { return path + ": nested deeper than 128 levels"; };

    test::runOnSmallStack ([&] {
        EXPECT_EQ (errorOf ([&] { read (deepGenerated); }), expected (deepGenerated));
        EXPECT_EQ (errorOf ([&] { read (deepDocument); }), expected (deepDocument));
        EXPECT_EQ (errorOf ([&] { readKit (deepGenerated, nullptr); }), expected (deepGenerated));
        // Brackets inside strings are text, not nesting.
        EXPECT_EQ (read (deepName).name, std::string (6000, '['));
    });
}

TEST_F (KitReader, AValueNestedUpToTheLimitIsKeptWhole)
{
    const auto text = kitWithGenerated (testing::nestedArraysText (maxKitJsonNesting - takeDepth));
    ASSERT_TRUE (jsonNestsWithin (text, maxKitJsonNesting));
    ASSERT_FALSE (jsonNestsWithin (text, maxKitJsonNesting - 1));
    const auto path = write ("kit.json", text);

    test::runOnSmallStack ([&] {
        const auto kit = read (path);
        auto generated = kit.pieces[0].variants[0].articulations[0].alterations[0].layers[0].robins[0].generated;
        int depth = 0;
        for (; generated.is_array() && ! generated.empty(); generated = Json (generated[0]))
            ++depth;
        EXPECT_EQ (depth + 1, maxKitJsonNesting - takeDepth);
    });

    const auto over = write ("over.json", kitWithGenerated (testing::nestedArraysText (maxKitJsonNesting - takeDepth + 1)));
    EXPECT_EQ (errorOf ([&] { read (over); }), over + ": nested deeper than 128 levels");
}

TEST_F (KitReader, AnEditsFileNestedTooDeepIsIgnoredLikeAMalformedOne)
{
    const auto path = writeKit (testing::smallKit().json());
    write ("kit.json.edits.json", R"({"format": "halvek-kit-edits", "edits": {"name": "Edited", "pieces": [{"id": "kick", "x": )"
                                      + testing::nestedArraysText (100000) + "}]}}");
    test::runOnSmallStack ([&] { EXPECT_EQ (read (path).name, "Small Kit"); });
}

TEST_F (KitReader, EditsCannotRescueAWrongVersion)
{
    auto document = testing::smallKit().json();
    document["version"] = 2;
    const auto path = writeKit (document);
    write ("kit.json.edits.json", R"({"format": "halvek-kit-edits", "edits": {"version": 1}})");
    EXPECT_EQ (errorOf ([&] { read (path); }), path + ": not a halvek-kit version 1");
}

TEST_F (KitReader, NaturalFactsAreSharedWhenValidAndAbsentOtherwise)
{
    auto document = testing::smallKit().json();
    document["natural"] = "facts.hnat";
    const auto path = writeKit (document);

    write ("facts.hnat", encodeNaturalFacts ({ { "kick/std", someFacts (7) } }));
    const auto kit = read (path);
    ASSERT_NE (kit.natural, nullptr);
    EXPECT_EQ (kit.natural->at ("kick/std"), someFacts (7));
    const auto copy = kit;
    EXPECT_EQ (copy.natural.get(), kit.natural.get());

    const std::string broken[] = {
        "HNAT\x01\x00\x00", encodeNaturalFacts ({}, 2), encodeNaturalFacts ({ { "kick/std", someFacts (7) } }) + "x",
        "HNAX" + encodeNaturalFacts ({}).substr (4),
    };
    for (const auto& bytes : broken)
    {
        write ("facts.hnat", bytes);
        EXPECT_EQ (read (path).natural, nullptr);
    }
    std::filesystem::remove (folder() + "/facts.hnat");
    EXPECT_EQ (read (path).natural, nullptr);
}

TEST_F (KitReader, PackedKitUsesTheContainerForSamplesAndFacts)
{
    auto document = testing::smallKit().set ("samples", "Nowhere").json();
    document["natural"] = "facts.hnat";
    KitContainerWriter writer;
    writer.addEntry ("kit", document.dump());
    writer.addEntry ("facts.hnat", encodeNaturalFacts ({ { "snare/soft", someFacts (9) } }));
    const auto path = folder() + "/Small.hkit";
    ASSERT_TRUE (writeBytesToFile (path, writer.toKitFile()));

    const auto kit = read (path);
    EXPECT_EQ (kit.samples, path);
    EXPECT_TRUE (kit.samplesFound);
    ASSERT_NE (kit.natural, nullptr);
    EXPECT_EQ (kit.natural->count ("snare/soft"), 1u);

    document.erase ("samples");
    KitContainerWriter withoutSamples;
    withoutSamples.addEntry ("kit", document.dump());
    ASSERT_TRUE (writeBytesToFile (path, withoutSamples.toKitFile()));
    EXPECT_EQ (errorOf ([&] { read (path); }), path + ": [json.exception.out_of_range.403] key 'samples' not found");

    KitContainerWriter withoutKit;
    withoutKit.addEntry ("grooves/a.mid", "MThd");
    ASSERT_TRUE (writeBytesToFile (path, withoutKit.toKitFile()));
    EXPECT_EQ (errorOf ([&] { read (path); }), path + ": not in the kit file");
}

TEST_F (KitReader, SamplePackWithAKitIndexIsItsOwnSamples)
{
    KitContainerWriter writer;
    writer.addEntry ("kit", testing::smallKit().json().dump());
    const auto path = folder() + "/Small.hsamples";
    ASSERT_TRUE (writeBytesToFile (path, writer.toSamplePack ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 })));
    const auto kit = read (path);
    EXPECT_EQ (kit.samples, path);
    EXPECT_TRUE (kit.samplesFound);
    EXPECT_EQ (kit.pieces.size(), 3u);
}

TEST_F (KitReader, SealedKitReadsWithItsKeyAndNamesTheMissingKey)
{
    const auto key = randomContentKey();
    addContentKey (key);
    const auto path = write ("sealed.json", seal (testing::smallKit().json().dump(), key));
    EXPECT_EQ (read (path).pieces.size(), 3u);

    const auto unknown = write ("unknown.json", seal (testing::smallKit().json().dump(), randomContentKey()));
    EXPECT_EQ (errorOf ([&] { read (unknown); }), unknown + ": sealed with a key this build does not have");
}

TEST_F (KitReader, HugeNumbersAreClampedNotUndefined)
{
    auto document = testing::smallKit().json();
    document["triggers"][0]["slot"] = 1e300;
    document["mappings"][0]["notes"]["kick"] = { -1e300, 1e300, 36.9 };
    document["chains"] = { { "master", { { { "type", "eq" }, { "version", -1e300 } } } } };
    const auto kit = read (writeKit (document));
    EXPECT_EQ (kit.triggers[0].slot, std::numeric_limits<int>::max());
    EXPECT_EQ (kit.mappings[0].notes[3].notes,
               (std::vector<int> { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 36 }));
    EXPECT_EQ (kit.chains[0].inserts[0].version, std::numeric_limits<int>::min());
}
} // namespace halvek::sampler
