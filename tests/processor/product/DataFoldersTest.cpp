// Folder merges never overwrite and never leave the product's folders; the maker-folder merge runs
// once per folder and process; the migration rewrites the configuration and preset texts.
#include "processor/product/DataFolders.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace halvek::drums
{
namespace
{
// Checks the folder merge and the migrations built on it against real files below the test
// environment's root. A test lays out source and target trees with make, runs one of the
// functions, and compares complete listings from contents, so a file that was lost, overwritten or
// wrongly moved shows up as a difference. The merge tests use the plain folders old() and now(),
// and also check the number of moves answered. The later tests work in the environment's
// configuration and data homes, where the maker and product folder names matter.
class DataFoldersTest : public test::IsolatedTest
{
protected:
    // Writes each "path=text" below the folder ("path/" makes a folder).
    static void make (const juce::File& root, std::initializer_list<std::pair<const char*, const char*>> files)
    {
        // A failing ASSERT returns from make only; the calling test runs on with an incomplete
        // tree.
        for (const auto& [path, text] : files)
        {
            const auto file = root.getChildFile (path);
            if (juce::String (path).endsWith ("/"))
                ASSERT_TRUE (file.createDirectory().wasOk());
            else
            {
                ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
                // JUCE writes "\n" as "\r\n" here by default, so a text with line breaks reads
                // back with "\r\n".
                ASSERT_TRUE (file.replaceWithText (text));
            }
        }
    }

    // Every file below the folder as "relative path=text", sorted.
    static std::vector<std::string> contents (const juce::File& root)
    {
        std::vector<std::string> lines;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            lines.push_back ((entry.getFile().getRelativePathFrom (root) + "=" + entry.getFile().loadFileAsString())
                                 .toStdString());
        // The directory order is not fixed, hence the sort. It goes by character code, so expected
        // lists put "User Presets" before "favourites" and ".DS_Store" before "a.txt".
        std::sort (lines.begin(), lines.end());
        return lines;
    }

    juce::File old() const { return env.root().getChildFile ("old"); }
    juce::File now() const { return env.root().getChildFile ("new"); }
};

TEST_F (DataFoldersTest, MergeMovesWhatIsFreeAndNeverOverwrites)
{
    // One entry for each way two trees can meet: a.txt is free, same.txt is taken, sub exists on
    // both sides and is merged file by file, clash is a file here but a folder in the target, and
    // empty holds nothing yet counts as a move.
    make (old(), {{"a.txt", "old a"}, {"same.txt", "old same"}, {"sub/x.txt", "old x"}, {"sub/y.txt", "old y"},
                  {"clash", "old file"}, {"empty/", ""}});
    make (now(), {{"same.txt", "new same"}, {"sub/y.txt", "new y"}, {"clash/inner.txt", "new inner"}});

    EXPECT_EQ (mergeFolder (old(), now()), 3); // a.txt, sub/x.txt, empty
    EXPECT_EQ (contents (now()), (std::vector<std::string>{"a.txt=old a", "clash/inner.txt=new inner",
                                                           "same.txt=new same", "sub/x.txt=old x", "sub/y.txt=new y"}));
    // Needs its own check, because contents lists files and would not show an empty folder.
    EXPECT_TRUE (now().getChildFile ("empty").isDirectory());
    // What could not move stays where it was, and so does its folder.
    EXPECT_EQ (contents (old()), (std::vector<std::string>{"clash=old file", "same.txt=old same", "sub/y.txt=old y"}));
}

// The Finder file neither counts as a move nor keeps the old folder alive: the answer is 1 for
// a.txt, the target keeps its own .DS_Store, and the old one goes with its folder.
TEST_F (DataFoldersTest, AnOldFolderLeftWithOnlyItsFinderFileIsDeleted)
{
    make (old(), {{"a.txt", "a"}, {".DS_Store", "old finder"}});
    make (now(), {{".DS_Store", "new finder"}});
    EXPECT_EQ (mergeFolder (old(), now()), 1);
    EXPECT_FALSE (old().exists());
    EXPECT_EQ (contents (now()), (std::vector<std::string>{".DS_Store=new finder", "a.txt=a"}));
}

TEST_F (DataFoldersTest, RefusedSourcesAreLeftUntouched)
{
    make (old(), {{"a.txt", "a"}, {"inner/b.txt", "b"}});
    // A target inside its source, the same folder, and a source that is no folder.
    EXPECT_EQ (mergeFolder (old(), old().getChildFile ("inner")), 0);
    EXPECT_EQ (mergeFolder (old(), old()), 0);
    EXPECT_EQ (mergeFolder (old().getChildFile ("a.txt"), now()), 0);
    // The home folder, and any folder above it, is never a source.
    EXPECT_EQ (mergeFolder (env.home(), now()), 0);
    EXPECT_EQ (mergeFolder (env.root(), now()), 0);
    // Compared once after all the refused calls, so a move made by one of them would show here.
    EXPECT_EQ (contents (old()), (std::vector<std::string>{"a.txt=a", "inner/b.txt=b"}));
    // A refused merge does not even create its target folder.
    EXPECT_FALSE (now().exists());
}

TEST_F (DataFoldersTest, LinksMoveAsLinksAndWhatTheyPointAtStaysOutside)
{
    const auto outside = env.root().getChildFile ("outside");
    make (outside, {{"keep.txt", "outside"}});
    ASSERT_TRUE (old().createDirectory().wasOk());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), old().getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    // A real folder takes the link's name in the target. If the merge followed the link and joined
    // the two folders, keep.txt would be moved out of `outside`.
    make (now(), {{"link/mine.txt", "mine"}});

    EXPECT_EQ (mergeFolder (old(), now()), 0);
    EXPECT_EQ (contents (outside), (std::vector<std::string>{"keep.txt=outside"}));
    EXPECT_TRUE (old().getChildFile ("link").isSymbolicLink());

    // With the name free again, the link itself is the one entry moved, and its target keeps its
    // file.
    now().getChildFile ("link").deleteRecursively();
    EXPECT_EQ (mergeFolder (old(), now()), 1);
    EXPECT_TRUE (now().getChildFile ("link").isSymbolicLink());
    EXPECT_EQ (contents (outside), (std::vector<std::string>{"keep.txt=outside"}));
}

// Two spellings of the maker's folder each hold a part of the product's data, and both parts end
// up in "Halvek/Kiru Vazez". Another product under "halvek" is not touched, since only the folder
// of the named product is merged.
TEST_F (DataFoldersTest, MakerSpellingsMergeIntoTheMakersFolderOncePerProcess)
{
    const auto base = env.configHome();
    make (base.getChildFile ("halvek digital/Kiru Vazez"), {{"favourites.txt", "fav"}});
    make (base.getChildFile ("Halvek Digital/Kiru Vazez"), {{"User Presets/a.kdpreset", "a"}});
    make (base.getChildFile ("halvek/Other"), {{"x.txt", "other product"}});

    const auto target = userDataFolder ("Kiru Vazez", {});
    EXPECT_EQ (target, base.getChildFile ("Halvek/Kiru Vazez"));
    EXPECT_EQ (contents (target), (std::vector<std::string>{"User Presets/a.kdpreset=a", "favourites.txt=fav"}));
    EXPECT_FALSE (base.getChildFile ("halvek digital/Kiru Vazez").exists());
    EXPECT_EQ (contents (base.getChildFile ("halvek/Other")), (std::vector<std::string>{"x.txt=other product"}));

    // This spelling would be merged on a first call, but the second call in the process answers
    // the same target without merging again, so late.txt does not arrive.
    make (base.getChildFile ("halvek/Kiru Vazez"), {{"late.txt", "late"}});
    EXPECT_EQ (userDataFolder ("Kiru Vazez", {}), target);
    EXPECT_FALSE (target.getChildFile ("late.txt").exists());
}

// The colon in "Kiru: Vazez" is dropped for the folder name. The test creates none of the expected
// folders, so the candidates are places to look, not folders found, and their order is checked
// too.
TEST_F (DataFoldersTest, CandidatesAreTheOtherSpellingsUnderTheBaseOnly)
{
    const auto base = env.configHome();
    const auto candidates = makerFolderCandidates (base, false, "Kiru: Vazez", "Halvek Audio");
    juce::StringArray names;
    for (const auto& c : candidates)
    {
        EXPECT_TRUE (c.isAChildOf (base)) << c.getFullPathName();
        names.add (c.getRelativePathFrom (base));
    }
    EXPECT_EQ (names, juce::StringArray ({"Halvek Audio/Kiru Vazez", "Halvek/Kiru Vazez", "Halvek Digital/Kiru Vazez",
                                          "halvek/Kiru Vazez", "halvek digital/Kiru Vazez"}));
}

TEST_F (DataFoldersTest, MigrationMovesTheFreeProductsFoldersAndRewritesItsTexts)
{
    ::unsetenv ("HALVEK_VAZEZ_APP_CONFIG");
    const auto config = env.configHome().getChildFile ("Halvek");
    const auto data = env.dataHome().getChildFile ("Halvek");
    make (data.getChildFile ("Kiru Vazez Free"), {{"Kits/k.hkit", "kit"}});
    make (config.getChildFile ("Kiru Vazez Free"),
          {{"User Presets/Warm.kdpreset", "<KIRU_VAZEZ_FREE_PRESET>\n<x/>\n</KIRU_VAZEZ_FREE_PRESET>\n"},
           {"Kiru Vazez Free.settings", "settings"}});
    // Taken as an absolute path, because that is the form the configuration holds and the
    // migration has to replace.
    const auto oldData = data.getChildFile ("Kiru Vazez Free").getFullPathName();
    // The new product's folder already exists with this file in it, so the free product's files
    // have to be merged in beside it. The text pointer comes from a temporary String that lives
    // until this call ends; building the list beforehand would leave it dangling.
    make (config.getChildFile ("Kiru Vazez"), {{"config.xml", ("<c a=\"" + oldData + "/Kits\"/>\n").toRawUTF8()}});

    migrateLegacyData();

    EXPECT_FALSE (data.getChildFile ("Kiru Vazez Free").exists());
    EXPECT_EQ (data.getChildFile ("Kiru Vazez/Kits/k.hkit").loadFileAsString(), "kit");
    const auto user = config.getChildFile ("Kiru Vazez");
    EXPECT_EQ (user.getChildFile ("User Presets/Warm.kdpreset").loadFileAsString(),
               "<KIRU_VAZEZ_PRESET>\r\n<x/>\r\n</KIRU_VAZEZ_PRESET>\r\n");
    // The file's name is migrated as well: "Kiru Vazez Free.settings" arrives as "Kiru
    // Vazez.settings".
    EXPECT_EQ (user.getChildFile ("Kiru Vazez.settings").loadFileAsString(), "settings");
    // Only the leading folder is replaced: ".../Kiru Vazez Free/Kits" becomes ".../Kiru
    // Vazez/Kits".
    EXPECT_EQ (user.getChildFile ("config.xml").loadFileAsString(),
               "<c a=\"" + data.getChildFile ("Kiru Vazez").getFullPathName() + "/Kits\"/>\r\n");
}

// Both folders hold an a.txt, so the old one cannot move and its folder stays. The configured path
// still leads to existing data, and rewriting it would point at the other a.txt.
TEST_F (DataFoldersTest, ConfigurationKeepsAnOldPathWhoseFolderDidNotMoveWhole)
{
    const auto from = env.root().getChildFile ("from");
    const auto to = env.root().getChildFile ("to");
    make (from, {{"a.txt", "old"}});
    make (to, {{"a.txt", "new"}});
    const auto configFile = env.root().getChildFile ("cfg/config.xml");
    make (env.root(), {{"cfg/config.xml", ("<c a=\"" + from.getFullPathName() + "\"/>").toRawUTF8()}});
    const auto before = configFile.loadFileAsString();

    migrateFolders ({{from, to}}, configFile, env.root().getChildFile ("none"));
    EXPECT_EQ (configFile.loadFileAsString(), before);
    EXPECT_TRUE (from.getChildFile ("a.txt").existsAsFile());
}

// Unlike the migration test above, this one leaves HALVEK_VAZEZ_APP_CONFIG as the fixture has it.
// The free product's folder then stays in place and the new one is not created.
TEST_F (DataFoldersTest, WithTheConfigurationOverrideNothingMigrates)
{
    const auto data = env.dataHome().getChildFile ("Halvek");
    make (data.getChildFile ("Kiru Vazez Free"), {{"a.txt", "a"}});
    migrateLegacyData();
    EXPECT_TRUE (data.getChildFile ("Kiru Vazez Free/a.txt").existsAsFile());
    EXPECT_FALSE (data.getChildFile ("Kiru Vazez").exists());
}
} // namespace
} // namespace halvek::drums
