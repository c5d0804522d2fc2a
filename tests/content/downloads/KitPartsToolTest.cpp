// kitparts, the program: a packed kit cut into parts under OUT/parts and listed in the format-2
// catalogue OUT/content-v26.json, a second kit added beside it, and every refusal writing nothing.
// The parts it writes assemble into a kit file with exactly the kit's samples.
#include "KitFixture.h"

#include "content/downloads/PartDigest.h"

#include "tests/support/RunProgram.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace halvek::drums::content::test
{
namespace
{
using Json = nlohmann::json;

// Runs kitparts as a separate program on kits the fixture packs, then checks its output, exit
// code, catalogue and part files. assembleEntry plays the downloading side: it follows a catalogue
// entry to its part files, checks each against its id and size, and builds a kit file whose
// decoded samples must equal those the kit was packed from. Runs on sealed kits need the fixture's
// key, which keyFile() writes out for them. The program exits with 0 on success, 1 when an input
// can't be used and 2 for a wrong command line.
class KitPartsTool : public KitFileTest
{
protected:
    halvek::test::Run kitparts (juce::StringArray arguments) const
    {
        arguments.insert (0, halvek::test::buildProgram (HALVEK_KITPARTS_TOOL));
        return halvek::test::runProgram (arguments);
    }

    std::string keyFile()
    {
        const auto bytes = key.toBytes();
        const auto file = env.root().getChildFile ("content.key");
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file.getFullPathName().toStdString();
    }

    // Not created here: a missing folder is how the tests see that a refused run wrote nothing.
    juce::File out() const { return env.root().getChildFile ("site"); }
    juce::File catalogue() const { return out().getChildFile ("content-v26.json"); }
    // Reads the file anew on each call, so it shows the latest run's catalogue. Text that isn't
    // JSON throws and fails the test.
    Json catalogueJson() const { return Json::parse (catalogue().loadFileAsString().toStdString()); }

    // The kit an entry of the catalogue names, assembled from its parts as a download would.
    std::string assembleEntry (const Json& entry, const std::string& name)
    {
        const auto work = path (name + ".hkit.part");
        auto file = PartsFile::create (work, name, key);
        std::vector<std::string> ids;
        for (const auto& part : entry["parts"])
        {
            const auto id = part["id"].get<std::string>();
            juce::MemoryBlock bytes;
            EXPECT_TRUE (out()
                             .getChildFile ("parts")
                             .getChildFile (juce::String (id) + ".hpart")
                             .loadFileAsData (bytes));
            const std::string_view view (static_cast<const char*> (bytes.getData()), bytes.getSize());
            // A part is named by the SHA-256 of its bytes, so the id also proves the contents.
            EXPECT_EQ (sha256Hex (view), id);
            EXPECT_EQ (part["bytes"].get<std::uint64_t>(), bytes.getSize());
            file.addPart (id, view);
            file.commit (false, {});
            ids.push_back (id);
        }
        // Only this commit marks the kit as finished; the ids are in catalogue order. The returned
        // path still ends in .part, since nothing renames it.
        file.commit (true, ids);
        return work;
    }
};

TEST_F (KitPartsTool, CutsAKitThatAssemblesToItsSamplesAndAddsASecondKitsEntry)
{
    const auto first = sourceKit (0);
    auto second = sourceKit (1);
    // Without content.json the second kit has no label or version of its own, so both come from
    // the command line and must turn up in a content.json in the assembled kit.
    second.files.erase ("content.json");
    const auto firstPath = writeKit ("first.hkit", first, &key);
    const auto secondPath = writeKit ("second.hkit", second, nullptr);
    const auto keyPath = juce::String (keyFile());

    // At most 30000 bytes a part splits this kit into five parts or more; the default size used
    // further down gives two.
    auto run = kitparts ({firstPath, out().getFullPathName(), "--name", "TeskGrande", "--part-size", "30000",
                          "--key-file", keyPath});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = kitparts ({secondPath, out().getFullPathName(), "--name", "TeskGroove", "--label", "0.9",
                     "--version", "25", "--key-file", keyPath});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Kept in a variable because grande and groove refer into it.
    const auto document = catalogueJson();
    EXPECT_EQ (document["format"], 2);
    EXPECT_EQ (document["store"], "parts/");
    ASSERT_EQ (document["kits"].size(), 2u);
    const auto& grande = document["kits"][0];
    const auto& groove = document["kits"][1];
    EXPECT_EQ (grande["name"], "TeskGrande");
    EXPECT_EQ (grande["file"], "TeskGrande.hkit");
    EXPECT_EQ (grande["edition"], "full");
    EXPECT_EQ (grande["label"], "2.1") << "the kit's own label";
    EXPECT_EQ (grande["version"], 26);
    EXPECT_GE (grande["parts"].size(), 5u);
    EXPECT_EQ (groove["label"], "0.9");
    EXPECT_EQ (groove["version"], 25);

    const auto grandeFile = assembleEntry (grande, "TeskGrande");
    EXPECT_EQ (decodeKitFile (grandeFile), first.expected());
    EXPECT_EQ (fileText (grandeFile, "kit"), kitDescription);
    const auto grooveFile = assembleEntry (groove, "TeskGroove");
    EXPECT_EQ (decodeKitFile (grooveFile), second.expected());
    // Parsed before comparing, so key order and spacing in the file don't matter.
    EXPECT_EQ (Json::parse (fileText (grooveFile, "content.json")),
               (Json{{"label", "0.9"}, {"version", 25}}));

    // The same kit again replaces its entry.
    const auto partsBefore = catalogueJson()["kits"][0]["parts"];
    run = kitparts ({firstPath, out().getFullPathName(), "--name", "TeskGrande", "--label", "2.2",
                     "--key-file", keyPath});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Still two kits and the same position: an entry with this name is replaced, not added.
    ASSERT_EQ (catalogueJson()["kits"].size(), 2u);
    EXPECT_EQ (catalogueJson()["kits"][0]["label"], "2.2");
    const auto partsAfter = catalogueJson()["kits"][0]["parts"];
    ASSERT_EQ (partsAfter.size(), 2u)
        << "the default part size holds the kit's files in one, its samples in another";
    EXPECT_NE (partsAfter[0], partsBefore[0]) << "the label is in the files' part";
}

TEST_F (KitPartsTool, SealedKitIsReadWithTheKeyFileTheEnvironmentNames)
{
    const auto kitPath = writeKit ("kit.hkit", sourceKit(), &key);
    // Needs HALVEK_CONTENT_KEY_FILE to be unset, as the program would otherwise find the key and
    // succeed.
    auto run = kitparts ({kitPath, out().getFullPathName(), "--name", "Kit"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains (kitPath + ": sealed with a key this build does not have"))
        << run.output;
    EXPECT_FALSE (out().exists());

    ::setenv ("HALVEK_CONTENT_KEY_FILE", keyFile().c_str(), 1);
    run = kitparts ({kitPath, out().getFullPathName(), "--name", "Kit"});
    ::unsetenv ("HALVEK_CONTENT_KEY_FILE");
    // The variable is already unset, so a failure here can't leave it behind for later tests.
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (decodeKitFile (assembleEntry (catalogueJson()["kits"][0], "Kit")), sourceKit().expected());
}

TEST_F (KitPartsTool, RefusalsWriteNothing)
{
    const auto kitPath = writeKit ("kit.hkit", sourceKit(), nullptr);
    const auto notAKit = env.root().getChildFile ("notes.txt");
    ASSERT_TRUE (notAKit.replaceWithText ("just words"));
    const auto site = out().getFullPathName();
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* says;
    };
    // 536870913 is 512 * 1024 * 1024 + 1. "12k" starts with digits, so it is refused only if the
    // whole text has to be a number. Usage errors expect 2; the last two cases name a bad or
    // missing file and expect 1.
    const Case cases[] = {
        {"unknown option", {kitPath, site, "--name", "Kit", "--colour", "red"}, 2, "unknown option --colour"},
        {"no name", {kitPath, site}, 2, "--name is required"},
        {"name with a slash", {kitPath, site, "--name", "../Kit"}, 2, "not a kit name"},
        {"part size above the cap",
         {kitPath, site, "--name", "Kit", "--part-size", "536870913"},
         2,
         "--part-size takes"},
        {"part size not a number",
         {kitPath, site, "--name", "Kit", "--part-size", "12k"},
         2,
         "--part-size takes"},
        {"version not a number", {kitPath, site, "--name", "Kit", "--version", "x"}, 2, "--version takes"},
        {"option without its value", {kitPath, site, "--name"}, 2, "--name needs a value"},
        {"one folder too many", {kitPath, site, site, "--name", "Kit"}, 2, "takes a kit file"},
        {"not a kit", {notAKit.getFullPathName(), site, "--name", "Kit"}, 1, "not a packed kit"},
        {"missing kit", {kitPath + ".gone", site, "--name", "Kit"}, 1, "cannot open"},
    };
    for (const auto& c : cases)
    {
        const auto run = kitparts (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << c.name << ": " << run.output;
        // The test itself has not made the folder up to here, so it exists only if some case wrote
        // to it.
        EXPECT_FALSE (out().exists()) << c.name;
    }

    // A catalogue that is not one of ours stays as it was, and no part is written.
    ASSERT_TRUE (out().createDirectory());
    ASSERT_TRUE (catalogue().replaceWithText (R"({"format": 1, "kits": []})"));
    const auto run = kitparts ({kitPath, site, "--name", "Kit"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("not a format-2 kit catalogue")) << run.output;
    EXPECT_EQ (catalogue().loadFileAsString(), R"({"format": 1, "kits": []})");
    // The old catalogue has to be checked before the first part is written, or this folder would
    // exist.
    EXPECT_FALSE (out().getChildFile ("parts").exists());
}

TEST_F (KitPartsTool, HelpPrintsTheUsage)
{
    // Help needs neither kit nor folder and counts as success, unlike a run lacking its arguments.
    const auto run = kitparts ({"--help"});
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: kitparts KIT_FILE OUT_DIR --name NAME")) << run.output;
    EXPECT_FALSE (out().exists());
}
} // namespace
} // namespace halvek::drums::content::test
