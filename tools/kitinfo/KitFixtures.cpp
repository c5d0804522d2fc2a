// kitfixtures DIR: writes example kits of every format under DIR (plain, packed, sealed with its
// key file, edited, custom) and one broken kit per reader error, for kitinfo and manual checks.
#include "core/platform/ProgramArguments.h"
#include "kit/container/KitContainerWriter.h"
#include "kit/facts/NaturalFactsWriter.h"
#include "kit/seal/Seal.h"
#include "kit/testing/KitJson.h"

#include <filesystem>
#include <iostream>

namespace
{
using namespace halvek::sampler;
using testing::Json;

// Builds a tree of example kits, working ones in a folder per format and faulty ones under
// "broken". writeFixtures starts most documents from testing::smallKit, changes them and passes
// the bytes to writeFile, which makes the parent folder first. The kits are tied together by name:
// the custom kit points at the plain and packed files by relative path, so a renamed file must be
// renamed there too. A failure throws up to main, which prints it and returns 1, and files written
// before it stay on disk.
PieceFacts exampleFacts()
{
    PieceFacts facts;
    facts.fingerprint = 0x1234;
    facts.reference = 0.5;
    CellFacts cell;
    cell.duration = 0.8f;
    // The parentheses make eleven bytes of value 12; braces would make two bytes, 11 and 12.
    for (auto& profile : cell.profiles)
        profile = { 0.9f, std::vector<std::uint8_t> (11, 12) };
    facts.cells.push_back (cell);
    return facts;
}

void writeFile (const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories (path.parent_path());
    if (! writeBytesToFile (path.string(), bytes))
        throw std::runtime_error (path.string() + ": cannot write");
}

// A braced list whose items are all pairs starting with a string becomes a JSON object, so this
// gives an id and a nested "from" object. Lists meant as arrays of such items are wrapped in
// Json::array to keep them from being read that way.
Json entry (const std::string& id, const std::string& kit, const std::string& piece, const std::string& path)
{
    return { { "id", id }, { "from", { { "kit", kit }, { "piece", piece }, { "path", path } } } };
}

void writeFixtures (const std::filesystem::path& root)
{
    // One encoded block serves both the plain and the packed kit, with one entry for a kick and
    // one for a snare.
    const auto facts = encodeNaturalFacts ({ { "kick/std", exampleFacts() }, { "snare/soft", exampleFacts() } });

    auto plain = testing::smallKit ("Plain Kit").set ("id", "plain").json();
    // This has to match the name of the facts file written beside the kit.
    plain["natural"] = "Plain.hnat";
    writeFile (root / "plain/Plain.json", plain.dump (2));
    writeFile (root / "plain/Plain.hnat", facts);
    std::filesystem::create_directories (root / "plain/Samples");

    KitContainerWriter packed;
    auto packedKit = testing::smallKit ("Packed Kit").json();
    // Here the name refers to an entry of the container, not to a file on disk, so it must equal
    // the name given to addEntry below.
    packedKit["natural"] = "facts.hnat";
    packed.addEntry ("kit", packedKit.dump());
    packed.addEntry ("facts.hnat", facts);
    packed.addEntry ("grooves/beat.mid", "MThd");
    writeFile (root / "packed/Packed.hkit", packed.toKitFile());

    // The key is new on each run, so content.key and Sealed.json belong together and cannot be
    // mixed with those of another run.
    const auto key = randomContentKey();
    const auto keyBytes = key.toBytes();
    writeFile (root / "sealed/content.key", std::string (keyBytes.begin(), keyBytes.end()));
    writeFile (root / "sealed/Sealed.json", seal (testing::smallKit ("Sealed Kit").json().dump(), key));

    writeFile (root / "edited/Edited.json", testing::smallKit ("Edited Kit").json().dump (2));
    // The edits file takes the kit's full file name, extension included, plus ".edits.json". One
    // piece entry carries just an id and a changed trim, the other a whole piece, which covers
    // both forms.
    writeFile (root / "edited/Edited.json.edits.json", Json {
        { "format", "halvek-kit-edits" },
        { "edits", { { "name", "Edited Kit (edited)" },
                     { "pieces", Json::array ({ { { "id", "kick" }, { "trimDb", -3 } },
                                                testing::pieceJson ("tom", "tom", { { "tom", "room" } }) }) } } } }.dump (2));

    // The paths start from the custom folder, so "../plain/Plain.json" leads to the plain kit
    // written above. The third piece names a kit that is not written here and has an empty path,
    // as an example of a source that cannot be found.
    const Json custom = {
        { "format", "halvek-custom-kit" },
        { "version", 1 },
        { "name", "Custom Kit" },
        { "buses", Json::array ({ testing::busJson ("drums") }) },
        { "pieces", Json::array ({ entry ("bd", "Plain Kit", "kick", "../plain/Plain.json"),
                                   entry ("sd", "Packed Kit", "snare", "../packed/Packed.hkit"),
                                   entry ("cb", "Missing Kit", "cowbell", "") }) },
        { "notes", { { "kick", { 35, 36 } } } },
    };
    writeFile (root / "custom/Custom.json", custom.dump (2));

    // Each call starts from a fresh small kit, so the edits do not add up and each file shows its
    // own change alone.
    auto broken = [&] (const std::string& name, const std::function<void (Json&)>& edit) {
        auto document = testing::smallKit ("Broken Kit").json();
        edit (document);
        writeFile (root / "broken" / name, document.dump (2));
    };
    broken ("version.json", [] (Json& j) { j["version"] = "1"; });
    broken ("no-format.json", [] (Json& j) { j.erase ("format"); });
    broken ("no-name.json", [] (Json& j) { j.erase ("name"); });
    broken ("unknown-node.json", [] (Json& j) { j["chains"] = { { "bus:nope", Json::array() } }; });
    broken ("trigger-kind.json", [] (Json& j) { j["triggers"][0]["kind"] = "Hit"; });
    broken ("missing-piece.json", [] (Json& j) { j["triggers"][0]["piece"] = "snare2"; });
    broken ("mapping-trigger.json", [] (Json& j) { j["mappings"][0]["notes"]["nope"] = { 1 }; });
    broken ("mapping-notes.json", [] (Json& j) { j["mappings"][0]["notes"]["kick"] = 36; });
    broken ("stem-bus.json", [] (Json& j) { j["pieces"][0]["stems"][0]["bus"] = "sub"; });
    broken ("variant.json", [] (Json& j) { j["pieces"][0]["defaultVariant"] = "gone"; });
    broken ("rule-piece.json", [] (Json& j) { j["rules"]["standard"][0]["piece"] = "ride"; });
    // This relies on smallKit having a fifth trigger with ranges. Indexing past the end of a JSON
    // array fills it with nulls instead of throwing, so a shorter list would quietly produce a
    // different broken kit.
    broken ("pedal-range.json", [] (Json& j) { j["triggers"][4]["ranges"][0] = { 0, 10 }; });
    // The text stops inside the object and fails to parse, whereas the next file is valid JSON
    // with an array where an object belongs.
    writeFile (root / "broken/parse.json", "{\"format\": \"halvek-kit\",");
    writeFile (root / "broken/array.json", "[1, 2, 3]");
    // The key is a temporary that is not saved, so no key file can open this kit.
    writeFile (root / "broken/sealed-without-key.json", seal (testing::smallKit().json().dump(), randomContentKey()));
    writeFile (root / "broken/custom-version.json", Json { { "format", "halvek-custom-kit" }, { "version", 2 } }.dump());
    writeFile (root / "broken/custom-empty.json",
               Json { { "format", "halvek-custom-kit" }, { "version", 1 }, { "name", "Empty" }, { "pieces", Json::array() } }.dump());
    KitContainerWriter noKit;
    noKit.addEntry ("grooves/beat.mid", "MThd");
    writeFile (root / "broken/no-kit.hkit", noKit.toKitFile());
    // The trailer is given 1000 and 8 although only eight filler bytes stand before it.
    writeFile (root / "broken/damaged.hkit", std::string (8, 'x') + encodeKitFileTrailer (1000, 8));
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: kitfixtures DIR";
    // A negative result means carry on; zero or more is the exit status to return at once.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 1;
    }
    try
    {
        writeFixtures (argv[1]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
