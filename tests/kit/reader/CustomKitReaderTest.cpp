// The custom kit reader: pieces taken from installed kits with their stems, variants, triggers,
// mappings, rule sets, returns and chains adapted, and every skip and error text.
#include "kit/reader/CustomKitReader.h"

#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "tests/kit/record/ThrowsWith.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace halvek::sampler
{
namespace
{
    using testing::errorOf;
    using testing::Json;

    // Alpha: the small kit with chains on the master and on the kick and snare buses.
    Json alphaKit()
    {
        auto kit = testing::smallKit ("Alpha").json();
        // Replaces the whole "chains" object of the small kit. Json::array is spelled out because
        // nlohmann::json would turn a brace list of string-led pairs into an object.
        kit["chains"] = { { "master", Json::array ({ { { "type", "limiter" } } }) },
                          { "bus:kick", Json::array ({ { { "type", "eq" } } }) },
                          { "bus:snare", Json::array ({ { { "type", "bus_comp" } } }) } };
        // The source level that an entry's trimDb is added to: -2 with a trim of -6 gives -8.
        kit["pieces"][0]["stems"][0]["volumeDb"] = -2;
        kit["pieces"][0]["stems"][1]["invert"] = true;
        // Not zero, so a test can tell whether an entry's delay replaces this value or is added to
        // it.
        kit["pieces"][0]["stems"][1]["delayMs"] = 4;
        return kit;
    }

    // Beta: a kit whose snare is recorded on snare_top, overheads (on the oh bus) and room, with
    // the variants open and closed, envelopes per stem, and a second mapping "alt".
    Json betaKit()
    {
        // The snare's second microphone is called "overheads" where Alpha has "oh", so matching by
        // id alone cannot pair them. Both sit on a bus named "oh".
        testing::KitJsonBuilder kit ("Beta");
        kit.bus (testing::busJson ("snare", false)).bus (testing::busJson ("oh")).bus (testing::busJson ("room"));
        auto snare = testing::pieceJson ("snare", "snare",
                                         { { "snare_top", "snare" }, { "overheads", "oh" }, { "room", "room" } },
                                         { "open", "closed" }, 1, 1);
        // A different release time per stem shows where each envelope ends up once stems are
        // reordered.
        snare["variants"][0]["envelopes"] = { { "snare_top", { { "releaseMs", 100 } } },
                                              { "overheads", { { "releaseMs", 200 } } },
                                              { "room", { { "releaseMs", 300 } } } };
        kit.piece (snare)
            .trigger (testing::triggerJson ("snare", "snare"))
            .mapping ("default", { { "snare", { 38 } } })
            .mapping ("alt", { { "snare", { 40 } } })
            .ruleSet ("standard", Json::array ({ testing::ruleJson ("snare") }));
        return kit.json();
    }

    // The id is the piece's new name in the custom kit; kit and piece say where it comes from.
    // Tests add optional keys such as "stems" or "variants" to the result.
    Json entry (const std::string& id, const std::string& kit, const std::string& piece)
    {
        return { { "id", id }, { "from", { { "kit", kit }, { "piece", piece } } } };
    }

    // Adds the header a custom kit needs. The pieces must come as a JSON array, which is why
    // callers wrap even a single entry in Json::array.
    Json customKit (const Json& pieces)
    {
        return { { "format", "halvek-custom-kit" }, { "version", 1 }, { "name", "Mine" }, { "pieces", pieces } };
    }

    // Uses at() at each level, so a missing layer or take throws and fails the test instead of
    // reading out of bounds. The reference is valid as long as the variant is.
    const Piece::Robin& firstTake (const Piece::Variant& variant)
    {
        return variant.articulations.at (0).alterations.at (0).layers.at (0).robins.at (0);
    }
} // namespace

// Writes both source kits to the test's own folder before each test. A test may add names to kits
// or overwrite a source file, as long as it does so before reading; the custom kit itself goes to
// custom.json beside the two kit folders.
class CustomKitReader : public test::IsolatedTest
{
protected:
    CustomKitReader()
    {
        // Alpha gets a Samples folder and Beta gets none. The tests of samplesFound depend on this
        // difference.
        std::filesystem::create_directories (folder() + "/alpha/Samples");
        std::filesystem::create_directories (folder() + "/beta");
        testing::writeTextFile (alphaPath(), alphaKit().dump());
        testing::writeTextFile (betaPath(), betaKit().dump());
        kits["Alpha"] = alphaPath();
        kits["Beta"] = betaPath();
    }

    std::string folder() const { return env.root().getFullPathName().toStdString(); }
    std::string alphaPath() const { return folder() + "/alpha/alpha.json"; }
    std::string betaPath() const { return folder() + "/beta/beta.json"; }

    // Looks names up in kits when called, so entries added by a test are seen. An empty string
    // means the kit is unknown, which sends the reader to the entry's "path" or makes it skip the
    // piece. The function holds this fixture's pointer and must not outlive it.
    KitResolver resolver() const
    {
        return [this] (const std::string& name, const std::string&) {
            const auto found = kits.find (name);
            return found == kits.end() ? std::string() : found->second;
        };
    }

    // Uses the same path each time, so a later document replaces the earlier one. Tests rely on
    // the fixed name when they spell out an expected error.
    std::string write (const Json& document)
    {
        const auto path = folder() + "/custom.json";
        testing::writeTextFile (path, document.dump (1));
        return path;
    }

    // Goes through the general readKitDescription and not readCustomKit, so these tests also cover
    // recognising the custom format.
    KitDescription read (const Json& document) { return readKitDescription (write (document), resolver(), nullptr); }

    // The file is written outside the lambda, so a failure to write is not mistaken for the
    // reader's error.
    std::string errorFor (const Json& document)
    {
        const auto path = write (document);
        return errorOf ([&] { readKitDescription (path, resolver(), nullptr); });
    }

    // Kit name to description path, the resolver's whole knowledge of installed kits.
    std::map<std::string, std::string> kits;
};

TEST_F (CustomKitReader, SmallestFileTakesOnePieceWithItsKitsReturnsAndChains)
{
    const auto kit = read (customKit (Json::array ({ entry ("bd", "Alpha", "kick") })));
    EXPECT_TRUE (kit.custom);
    EXPECT_EQ (kit.name, "Mine");
    EXPECT_TRUE (kit.id.empty());
    EXPECT_EQ (kit.velocityMid, 64);
    // The kit's own sample folder is that of custom.json, while the takes carry full paths into
    // the source kit, as the file check below shows.
    EXPECT_EQ (kit.samples, folder());
    EXPECT_TRUE (kit.samplesFound);
    EXPECT_TRUE (kit.skipped.empty());
    EXPECT_EQ (kit.natural, nullptr);

    ASSERT_EQ (kit.pieces.size(), 1u);
    const auto& piece = kit.pieces[0];
    EXPECT_EQ (piece.id, "bd");
    // The entry gives no name, so the source piece's name is used. The velocity curve, in
    // contrast, follows the new id "bd".
    EXPECT_EQ (piece.name, "kick");
    EXPECT_EQ (piece.velocityCurve, "bd");
    EXPECT_EQ (firstTake (piece.variants[0]).files[0], folder() + "/alpha/Samples/kick/std/v1_r1_kick_in.wav");

    ASSERT_EQ (kit.buses.size(), 3u); // the source buses the stems needed, in order of need
    EXPECT_EQ (kit.buses[0].id, "kick");
    EXPECT_EQ (kit.buses[1].id, "oh");
    EXPECT_EQ (kit.buses[2].id, "room");
    // A stem's bus is an index into the custom kit's own list, so 2 means "room" here whatever its
    // position in Alpha.
    EXPECT_EQ (piece.stems[2].bus, 2);
    EXPECT_EQ (piece.stems[0].role, "close");
    EXPECT_EQ (piece.stems[1].role, "oh");
    EXPECT_EQ (piece.stems[2].role, "room");

    ASSERT_EQ (kit.returns.size(), 1u);
    ASSERT_EQ (kit.chains.size(), 3u); // bus:snare is dropped: the custom kit has no snare bus
    EXPECT_EQ (kit.chains[0].node, "bus:kick");
    EXPECT_EQ (kit.chains[1].node, "master");
    EXPECT_EQ (kit.chains[2].node, "return:reverb");

    ASSERT_EQ (kit.triggers.size(), 1u);
    // A trigger keeps its source id even though its piece is now "bd"; its piece index and curve
    // name are rewritten.
    EXPECT_EQ (kit.triggers[0].id, "kick");
    EXPECT_EQ (kit.triggers[0].piece, 0);
    EXPECT_EQ (kit.triggers[0].slot, 0);
    EXPECT_EQ (kit.triggers[0].velocityCurve, "bd");
    ASSERT_EQ (kit.mappings.size(), 1u);
    ASSERT_EQ (kit.mappings[0].notes.size(), 1u);
    EXPECT_EQ (kit.mappings[0].notes[0].notes, std::vector<int> { 36 });
    ASSERT_EQ (kit.rules.size(), 1u);
    // The rule set is kept although none of its rules concerns a taken piece.
    EXPECT_TRUE (kit.rules[0].rules.empty());
}

TEST_F (CustomKitReader, HeaderProblemsFailWithThePath)
{
    const auto path = folder() + "/custom.json";
    // A string, another number and a boolean are refused, while 1.0 is accepted further down: the
    // value must be a number equal to 1, whether written as integer or fraction.
    for (const auto& version : { Json ("1"), Json (2), Json (true) })
    {
        auto document = customKit (Json::array ({ entry ("bd", "Alpha", "kick") }));
        document["version"] = version;
        EXPECT_EQ (errorFor (document), path + ": not a halvek-custom-kit version 1");
    }
    auto document = customKit (Json::array ({ entry ("bd", "Alpha", "kick") }));
    document["version"] = 1.0;
    EXPECT_EQ (read (document).pieces.size(), 1u);
    document.erase ("name");
    EXPECT_EQ (errorFor (document), path + ": [json.exception.out_of_range.403] key 'name' not found");
    // A missing key inside an entry fails the whole file, unlike a kit or piece that cannot be
    // found, which costs just that entry.
    document = customKit (Json::array ({ { { "id", "x" }, { "from", { { "kit", "Alpha" } } } } }));
    EXPECT_EQ (errorFor (document), path + ": [json.exception.out_of_range.403] key 'piece' not found");
    // Calls readCustomKit directly with a file that does not exist; the error carries the path in
    // the same form.
    EXPECT_EQ (errorOf ([&] { readCustomKit (folder() + "/none.json", resolver(), nullptr); }),
               folder() + "/none.json: cannot open");
}

TEST_F (CustomKitReader, AFileNestedTooDeepIsRefusedAndADeepSourceKitIsSkipped)
{
    auto document = customKit (Json::array ({ entry ("bd", "Alpha", "kick") }));
    // The marker is swapped for raw text after dumping, so the 6000 nested arrays need not be
    // built as a Json value.
    document["extra"] = "@deep@";
    const auto path = folder() + "/custom.json";
    testing::writeTextFile (path, testing::dumpWithRawValue (document, "@deep@", testing::nestedArraysText (6000)));
    // A parser recursing once per level could exhaust a small stack at 6000 levels, so the depth
    // must be refused before that. Both entry points are checked because each can be called with a
    // file of its own.
    test::runOnSmallStack ([&] {
        EXPECT_EQ (errorOf ([&] { readKitDescription (path, resolver(), nullptr); }), path + ": nested deeper than 128 levels");
        EXPECT_EQ (errorOf ([&] { readCustomKit (path, resolver(), nullptr); }), path + ": nested deeper than 128 levels");
    });

    // The same nesting in a source kit costs that kit's piece alone. The deep entry stands first,
    // so the test also shows that reading goes on after it.
    auto deepSource = testing::smallKit ("Deep").json();
    deepSource["extra"] = "@deep@";
    testing::writeTextFile (folder() + "/deep.json", testing::dumpWithRawValue (deepSource, "@deep@", testing::nestedArraysText (6000)));
    kits["Deep"] = folder() + "/deep.json";
    test::runOnSmallStack ([&] {
        const auto kit = read (customKit (Json::array ({ entry ("x", "Deep", "kick"), entry ("bd", "Alpha", "kick") })));
        EXPECT_EQ (kit.skipped, std::vector<std::string> { "Deep / kick" });
    });
}

TEST_F (CustomKitReader, UnknownSourcesAreSkippedAndNoPieceAtAllFails)
{
    // An unknown kit, an unknown piece, a good entry, and a second entry with the good one's id.
    auto kit = read (customKit (Json::array ({ entry ("a", "Nope", "kick"), entry ("b", "Alpha", "cowbell"),
                                               entry ("c", "Alpha", "snare"), entry ("c", "Alpha", "kick") })));
    // Skips are listed in entry order. A missing source is reported as kit and piece, a duplicate
    // by its id, since its source does exist.
    EXPECT_EQ (kit.skipped, (std::vector<std::string> { "Nope / kick", "Alpha / cowbell", "c (duplicate id)" }));
    ASSERT_EQ (kit.pieces.size(), 1u);
    // The first entry with an id wins; the later kick is dropped.
    EXPECT_EQ (kit.pieces[0].id, "c");

    const auto path = folder() + "/custom.json";
    EXPECT_EQ (errorFor (customKit (Json::array ({ entry ("a", "Nope", "kick") }))), path + ": no piece of the kit was found");
    // An empty list ends in the same error as a list whose entries were all skipped.
    EXPECT_EQ (errorFor (customKit (Json::array())), path + ": no piece of the kit was found");
}

TEST_F (CustomKitReader, CustomKitAsSourceIsSkippedLikeAMissingKit)
{
    // The file exists, resolves and has a piece "bd", yet a custom kit cannot serve as a source,
    // so pieces do not chain through several custom kits.
    testing::writeTextFile (folder() + "/other.json", customKit (Json::array ({ entry ("bd", "Alpha", "kick") })).dump());
    kits["Other"] = folder() + "/other.json";
    const auto kit = read (customKit (Json::array ({ entry ("x", "Other", "bd"), entry ("bd", "Alpha", "kick") })));
    EXPECT_EQ (kit.skipped, std::vector<std::string> { "Other / bd" });
}

TEST_F (CustomKitReader, PathFallbackWhenTheResolverDoesNotKnowTheKit)
{
    auto withPath = entry ("bd", "Unlisted", "kick");
    // A relative path is taken from the folder of the custom kit file, here leading to
    // alpha/alpha.json beside custom.json.
    withPath["from"]["path"] = "alpha/alpha.json";
    auto absolute = entry ("sd", "Unlisted", "snare");
    absolute["from"]["path"] = alphaPath();
    auto missing = entry ("hh", "Unlisted", "hihat");
    missing["from"]["path"] = "alpha/none.json";
    const auto kit = read (customKit (Json::array ({ withPath, absolute, missing })));
    EXPECT_EQ (kit.pieces.size(), 2u);
    // The skip text names the kit as the entry does, not the path that was tried.
    EXPECT_EQ (kit.skipped, std::vector<std::string> { "Unlisted / hihat" });
}

TEST_F (CustomKitReader, SamePieceTakenTwiceCopiesItsTriggersUnderNewIds)
{
    const auto kit = read (customKit (Json::array ({ entry ("sd", "Alpha", "snare"), entry ("sd2", "Alpha", "snare") })));
    ASSERT_EQ (kit.pieces.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& trigger : kit.triggers)
        ids.push_back (trigger.id);
    // The first copy keeps the source ids. The second gets its piece id as a prefix, because
    // trigger ids must stay distinct within the kit.
    EXPECT_EQ (ids, (std::vector<std::string> { "snare", "snare_flam", "sd2:snare", "sd2:snare_flam" }));
    EXPECT_EQ (kit.triggers[2].piece, 1);
    // The slot is the trigger's position in the new kit, not the one it had in Alpha.
    EXPECT_EQ (kit.triggers[3].slot, 3);
    EXPECT_EQ (kit.triggers[3].velocityCurve, "sd2");
    // Taken-over notes go to the first trigger that claims them.
    const auto& notes = kit.mappings.at (0).notes;
    // Two entries for four triggers: the copies with the "sd2:" prefix get no notes, as the
    // originals already hold them.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].trigger, 0);
    EXPECT_EQ (notes[0].notes, (std::vector<int> { 38, 40 }));
    EXPECT_EQ (notes[1].trigger, 1);
}

TEST_F (CustomKitReader, StemSettingsAdaptLevelPolarityDelayAndBus)
{
    auto e = entry ("bd", "Alpha", "kick");
    // Three cases at once: values out of range with a known bus, a negative delay with an unknown
    // bus, and a polarity set without any other key.
    e["stems"] = { { "kick_in", { { "trimDb", -6 }, { "delayMs", 25 }, { "bus", "drums" } } },
                   { "oh", { { "delayMs", -3 }, { "bus", "nope" } } },
                   { "room", { { "invert", true } } } };
    auto document = customKit (Json::array ({ e, entry ("sd", "Alpha", "snare") }));
    // The pan of 4 is out of range and must come out as 1.
    document["buses"] = Json::array ({ { { "id", "drums" }, { "name", "Drums" }, { "pan", 4 } } });
    const auto kit = read (document);
    const auto& stems = kit.pieces[0].stems;
    EXPECT_EQ (stems[0].volumeDb, -8.0f);
    // The entry's 25 ms is limited to 10.
    EXPECT_EQ (stems[0].delayMs, 10.0f);
    EXPECT_EQ (stems[0].bus, 0);
    EXPECT_TRUE (stems[1].invert); // absent "invert" keeps the source polarity
    // The entry's delay replaces the source's and is limited at 0. Adding would give 4 - 3 = 1.
    EXPECT_EQ (stems[1].delayMs, 0.0f);
    // "nope" matches no bus, so the stem falls back to its source bus "oh", which lands at index 1
    // because the file's own buses come first.
    EXPECT_EQ (stems[1].bus, 1);
    EXPECT_TRUE (stems[2].invert);
    EXPECT_EQ (stems[2].delayMs, 0.0f);

    ASSERT_EQ (kit.buses.size(), 4u); // drums, then oh, room and snare as first needed
    EXPECT_EQ (kit.buses[0].pan, 1.0f);
    EXPECT_FALSE (kit.buses[0].stereo);
    EXPECT_EQ (kit.buses[1].id, "oh");
    EXPECT_EQ (kit.buses[2].id, "room");
    EXPECT_EQ (kit.buses[3].id, "snare");
    EXPECT_EQ (kit.pieces[1].stems[1].bus, 1); // the snare's oh stem reuses the bus added for the kick
    // bus:kick is dropped (no kick bus), bus:snare is kept.
    ASSERT_EQ (kit.chains.size(), 3u);
    EXPECT_EQ (kit.chains[0].node, "bus:snare");
}

TEST_F (CustomKitReader, VariantsMergeByMicrophoneMapping)
{
    // Alpha's snare has stems snare_top, oh and room; Beta's has snare_top, overheads and room.
    auto e = entry ("sd", "Alpha", "snare");
    // Naming "open" takes that variant alone; Beta's "closed" stays out, so Alpha's two variants
    // become three.
    e["variants"] = Json::array ({ { { "from", { { "kit", "Beta" }, { "piece", "snare" }, { "variant", "open" } } } } });
    const auto kit = read (customKit (Json::array ({ e })));
    const auto& piece = kit.pieces[0];
    ASSERT_EQ (piece.stems.size(), 3u); // by id, by placement (oh), by id
    ASSERT_EQ (piece.variants.size(), 3u);
    const auto& merged = piece.variants[2];
    // The kit name is put in front of the id so that it cannot be confused with the piece's own
    // variants.
    EXPECT_EQ (merged.id, "Beta:open");
    EXPECT_EQ (merged.name, "open (Beta)");
    // Files are indexed by the stems of the receiving piece. Index 1 is Alpha's "oh" and receives
    // Beta's "overheads" file.
    const auto& files = firstTake (merged).files;
    ASSERT_EQ (files.size(), 3u);
    EXPECT_EQ (files[0], folder() + "/beta/Samples/snare/open/v1_r1_snare_top.wav");
    EXPECT_EQ (files[1], folder() + "/beta/Samples/snare/open/v1_r1_overheads.wav");
    EXPECT_EQ (files[2], folder() + "/beta/Samples/snare/open/v1_r1_room.wav");
    ASSERT_EQ (merged.envelopes.size(), 3u);
    // 200 is the value betaKit gives to "overheads", so the envelope has moved along with its
    // file.
    EXPECT_EQ (merged.envelopes[1].releaseMs, 200.0f);
    EXPECT_EQ (kit.skipped.size(), 0u);
    // Beta's snare is not a taken piece: its trigger and mappings stay out.
    EXPECT_EQ (kit.triggers.size(), 2u);
    EXPECT_EQ (kit.mappings.size(), 1u);
}

TEST_F (CustomKitReader, MicsMappingAddsStemsAndEnvelopesFollowIt)
{
    auto e = entry ("sd", "Alpha", "snare");
    // "mics" maps a source microphone to a stem of the receiving piece. The first variant permutes
    // existing stems and adds "side"; the second reuses "side", adds "snare_bottom" and leaves
    // "overheads" to automatic matching; the third names a piece Beta does not have.
    e["variants"] = Json::array ({
        { { "from", { { "kit", "Beta" }, { "piece", "snare" }, { "variant", "open" } } },
          { "mics", { { "snare_top", "room" }, { "overheads", "snare_top" }, { "room", "side" } } } },
        { { "from", { { "kit", "Beta" }, { "piece", "snare" }, { "variant", "open" } } },
          { "mics", { { "room", "side" }, { "snare_top", "snare_bottom" } } } },
        { { "from", { { "kit", "Beta" }, { "piece", "tom" } } } },
    });
    const auto kit = read (customKit (Json::array ({ e })));
    const auto& piece = kit.pieces[0];
    ASSERT_EQ (piece.stems.size(), 5u);
    EXPECT_EQ (piece.stems[3].id, "side");
    // An added stem takes the role of the microphone that feeds it: "side" is fed by Beta's room
    // and "snare_bottom" by its snare_top.
    EXPECT_EQ (piece.stems[3].role, "room");
    EXPECT_EQ (piece.stems[4].id, "snare_bottom");
    EXPECT_EQ (piece.stems[4].role, "close");
    EXPECT_EQ (kit.skipped, std::vector<std::string> { "Beta / tom" });

    ASSERT_EQ (piece.variants.size(), 4u);
    EXPECT_EQ (piece.variants[2].id, "Beta:open");
    // Both variants come from the same source, so the second id gets a suffix to stay unique.
    EXPECT_EQ (piece.variants[3].id, "Beta:open_2");
    for (const auto& variant : piece.variants)
    {
        // Each variant has one file and one envelope per stem, including stems added by a later
        // variant. Code that indexes both lists by stem needs these equal lengths.
        EXPECT_EQ (firstTake (variant).files.size(), 5u) << variant.id;
        EXPECT_EQ (variant.envelopes.size(), 5u) << variant.id;
    }
    EXPECT_TRUE (firstTake (piece.variants[0]).files[3].empty()); // earlier variants get no file for new stems

    const auto& first = piece.variants[2];
    EXPECT_EQ (firstTake (first).files[2], folder() + "/beta/Samples/snare/open/v1_r1_snare_top.wav");
    EXPECT_EQ (firstTake (first).files[0], folder() + "/beta/Samples/snare/open/v1_r1_overheads.wav");
    EXPECT_EQ (firstTake (first).files[3], folder() + "/beta/Samples/snare/open/v1_r1_room.wav");
    // No microphone was mapped to "oh" in this variant, so its file is empty and its release time
    // below is -1, the mark for no value.
    EXPECT_TRUE (firstTake (first).files[1].empty());
    EXPECT_EQ (first.envelopes[2].releaseMs, 100.0f);
    EXPECT_EQ (first.envelopes[0].releaseMs, 200.0f);
    EXPECT_EQ (first.envelopes[3].releaseMs, 300.0f);
    EXPECT_EQ (first.envelopes[1].releaseMs, -1.0f);

    const auto& second = piece.variants[3];
    EXPECT_EQ (firstTake (second).files[4], folder() + "/beta/Samples/snare/open/v1_r1_snare_top.wav");
    EXPECT_EQ (firstTake (second).files[3], folder() + "/beta/Samples/snare/open/v1_r1_room.wav");
    // "overheads" is not listed in this variant's "mics", so it still reaches "oh" by placement.
    EXPECT_EQ (firstTake (second).files[1], folder() + "/beta/Samples/snare/open/v1_r1_overheads.wav");
    EXPECT_EQ (second.envelopes[4].releaseMs, 100.0f);
}

TEST_F (CustomKitReader, PieceValuesFromTheEntry)
{
    auto e = entry ("sd", "Alpha", "snare");
    e["name"] = "Snare A";
    // The default variant is given by id and stored as an index: "soft" is 1. The unknown "none"
    // below falls back to 0.
    e["variant"] = "soft";
    e["velocityVolume"] = 1.5;
    e["trimDb"] = -40;
    auto f = entry ("bd", "Alpha", "kick");
    f["variant"] = "none";
    f["velocityVolume"] = -1;
    const auto kit = read (customKit (Json::array ({ e, f })));
    EXPECT_EQ (kit.pieces[0].name, "Snare A");
    EXPECT_EQ (kit.pieces[0].defaultVariant, 1);
    // velocityVolume is limited to 0..1, so 1.5 gives 1 and -1 gives 0. The trim of -40 passes
    // unchanged.
    EXPECT_EQ (kit.pieces[0].velocityVolume, 1.0f);
    EXPECT_EQ (kit.pieces[0].trimDb, -40.0f);
    EXPECT_EQ (kit.pieces[1].defaultVariant, 0);
    EXPECT_EQ (kit.pieces[1].velocityVolume, 0.0f);
}

TEST_F (CustomKitReader, VelocityRangesApplyOnlyWhenTheyTileAndFit)
{
    // Each list is paired with the expected range of the first layer; 1 to 63 means the source's
    // ranges were kept. A list counts when it starts at 1, ends at 127, has no gap and has one
    // pair per layer: 60 followed by 61 tiles, 60 followed by 62 leaves velocity 61 uncovered.
    const std::pair<Json, std::pair<int, int>> cases[] = {
        { Json::array ({ { 1, 60 }, { 61, 127 } }), { 1, 60 } },
        { Json::array ({ { 1, 60 }, { 62, 127 } }), { 1, 63 } },
        { Json::array ({ { 0, 127 } }), { 1, 63 } },
        { Json::array ({ { 1, 126 } }), { 1, 63 } },
        { Json::array ({ { 1, 127 } }), { 1, 63 } }, // one pair for two layers
        { Json::array ({ { 1, 60 }, "x" }), { 1, 63 } },
        { Json::array(), { 1, 63 } },
    };
    for (const auto& [list, expected] : cases)
    {
        auto e = entry ("sd", "Alpha", "snare");
        // "gone" is no variant of the snare, so its value is not looked at and the malformed 5
        // causes no error.
        e["velocityRanges"] = { { "soft", { { "hit", list } } }, { "gone", { { "hit", 5 } } } };
        const auto kit = read (customKit (Json::array ({ e })));
        const auto& layer = kit.pieces[0].variants[1].articulations[0].alterations[0].layers[0];
        EXPECT_EQ (std::make_pair (layer.low, layer.high), expected) << list.dump();
        // The variant not named in velocityRanges keeps its own split.
        EXPECT_EQ (kit.pieces[0].variants[0].articulations[0].alterations[0].layers[0].high, 63);
    }
    auto e = entry ("sd", "Alpha", "snare");
    // An unusable array is ignored, but a value that is no array at all fails the whole file.
    e["velocityRanges"] = { { "soft", { { "hit", { { "a", 1 } } } } } };
    EXPECT_EQ (errorFor (customKit (Json::array ({ e }))),
               folder() + "/custom.json: [json.exception.type_error.302] type must be array, but is object");
}

TEST_F (CustomKitReader, NoteOverridesReplaceTakenOverNotes)
{
    auto document = customKit (Json::array ({ entry ("bd", "Alpha", "kick"), entry ("sd", "Beta", "snare") }));
    // The keys are trigger ids. "nobody" matches no trigger, so its value is ignored even though
    // it is a string.
    document["notes"] = { { "kick", { 38, 35 } }, { "nobody", "ignored" } };
    const auto kit = read (document);
    ASSERT_EQ (kit.mappings.size(), 2u);
    EXPECT_EQ (kit.mappings[0].name, "default");
    EXPECT_EQ (kit.mappings[1].name, "alt");
    const auto& defaults = kit.mappings[0].notes;
    // The kick loses its former 36 and claims 38. That was the snare's sole note in this mapping,
    // so the snare's entry disappears altogether.
    ASSERT_EQ (defaults.size(), 1u); // Beta's snare no longer gets 38
    EXPECT_EQ (defaults[0].trigger, 0);
    EXPECT_EQ (defaults[0].notes, (std::vector<int> { 38, 35 }));
    const auto& alt = kit.mappings[1].notes;
    // The override also reaches "alt", which comes from Beta alone. The kick is added there, and
    // the snare keeps 40 because nothing claimed it.
    ASSERT_EQ (alt.size(), 2u);
    EXPECT_EQ (alt[1].notes, std::vector<int> { 40 });

    // For a trigger that exists, the notes must be an array, even for a single note.
    document["notes"] = { { "kick", 36 } };
    EXPECT_EQ (errorFor (document), folder() + "/custom.json: [json.exception.type_error.302] type must be array, but is number");
}

TEST_F (CustomKitReader, PedalTriggerFollowsItsCopiedRangesAndRulesFollowPieces)
{
    const auto kit = read (customKit (Json::array ({ entry ("hh", "Alpha", "hihat"), entry ("sd", "Beta", "snare") })));
    // The pedal comes last although it belongs to the first piece, since its ranges point to other
    // triggers by index.
    ASSERT_EQ (kit.triggers.size(), 4u); // closed, open, snare, then the pedal
    const auto& pedal = kit.triggers[3];
    EXPECT_EQ (pedal.id, "hihat_pedal");
    EXPECT_EQ (pedal.piece, -1);
    // The pedal has no piece of its own, hence the -1 above, yet its curve follows the new id of
    // the hi-hat.
    EXPECT_EQ (pedal.velocityCurve, "hh");
    ASSERT_EQ (pedal.ranges.size(), 2u);
    EXPECT_EQ (pedal.ranges[0].trigger, 0);
    EXPECT_EQ (pedal.ranges[1].trigger, 1);
    // The rules of both kits end up in one set, with piece indexes renumbered to the custom kit:
    // hi-hat 0, snare 1.
    ASSERT_EQ (kit.rules.size(), 1u);
    ASSERT_EQ (kit.rules[0].rules.size(), 2u);
    EXPECT_EQ (kit.rules[0].rules[0].piece, 0);
    EXPECT_EQ (kit.rules[0].rules[1].piece, 1);

    // Without the hi-hat none of the pedal's range triggers is copied, so the pedal is left out
    // too.
    const auto noHihat = read (customKit (Json::array ({ entry ("bd", "Alpha", "kick") })));
    for (const auto& trigger : noHihat.triggers)
        EXPECT_NE (trigger.id, "hihat_pedal");
}

TEST_F (CustomKitReader, LayersAndDoubleKicksOfPiecesNotTakenAreDropped)
{
    auto alpha = alphaKit();
    // One layer refers to a piece that will be taken and one to a piece that will not. The two
    // doubleKick settings below form the same contrast.
    alpha["triggers"][0]["layer"] = Json::array ({ { { "piece", "snare" }, { "articulation", "hit" }, { "alteration", "a" } },
                                                   { { "piece", "hihat" }, { "articulation", "hit" }, { "alteration", "a" } } });
    alpha["triggers"][0]["doubleKick"] = { { "other", "hihat" }, { "windowMs", 80 } };
    alpha["triggers"][1]["doubleKick"] = { { "other", "kick" }, { "windowMs", 80 } };
    // Replaces the file written by the constructor, so it must come before read().
    testing::writeTextFile (alphaPath(), alpha.dump());
    const auto kit = read (customKit (Json::array ({ entry ("bd", "Alpha", "kick"), entry ("sd", "Alpha", "snare") })));
    const auto& kick = kit.triggers[0];
    ASSERT_EQ (kick.layers.size(), 1u);
    // The snare layer survives and points to the snare's index in the custom kit.
    EXPECT_EQ (kick.layers[0].piece, 1);
    EXPECT_EQ (kick.doubleKick.other, -1);
    // When the other trigger is missing, the window is cleared together with the reference, so no
    // half-set double kick remains.
    EXPECT_EQ (kick.doubleKick.windowMs, 0.0f);
    const auto& snare = kit.triggers[1];
    EXPECT_EQ (snare.doubleKick.other, 0);
    EXPECT_EQ (snare.doubleKick.windowMs, 80.0f);
}

TEST_F (CustomKitReader, ReturnsFromTheFileGetDefaultReverbChains)
{
    auto document = customKit (Json::array ({ entry ("bd", "Alpha", "kick") }));
    // The file's own list is used in place of the source's. "reverb" shares its id with Alpha's
    // return, while "hall" has no counterpart there and needs a default chain.
    document["returns"] = Json::array ({ testing::returnJson ("reverb", "reverb_short"), testing::returnJson ("hall", "reverb_long") });
    const auto kit = read (document);
    ASSERT_EQ (kit.returns.size(), 2u);
    ASSERT_EQ (kit.chains.size(), 4u);
    EXPECT_EQ (kit.chains[2].node, "return:reverb"); // copied from Alpha: mode stays long
    // A chain copied from a source wins over the default for the return's type, even though the
    // file asks for "reverb_short" here.
    EXPECT_EQ (kit.chains[2].inserts[0].params.at ("mode"), 1.0f);
    EXPECT_EQ (kit.chains[3].node, "return:hall");
}

TEST_F (CustomKitReader, SampleSourceOfAKitWhoseSamplesWereNotFound)
{
    const auto kit = read (customKit (Json::array ({ entry ("bd", "Alpha", "kick"), entry ("sd", "Beta", "snare") })));
    // One source without its samples is enough to make this false, even though Alpha's folder
    // exists.
    EXPECT_FALSE (kit.samplesFound);
    // Names the kit whose samples are missing, which is the second piece's source and not simply
    // the first.
    EXPECT_EQ (kit.sampleSource.name, "Beta");
    EXPECT_EQ (kit.samples, folder());
}

TEST_F (CustomKitReader, FindPieceIndexTakesTheFirstMatch)
{
    // Filled in by hand, as the search needs nothing but the piece ids. Two pieces share "b" so
    // that returning the last match would fail, and -1 stands for no match.
    KitDescription kit;
    kit.pieces.resize (3);
    kit.pieces[0].id = "a";
    kit.pieces[1].id = "b";
    kit.pieces[2].id = "b";
    EXPECT_EQ (findPieceIndex (kit, "b"), 1);
    EXPECT_EQ (findPieceIndex (kit, "c"), -1);
}
} // namespace halvek::sampler
