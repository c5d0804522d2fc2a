// The user presets folder: listing order, names and limits, merging the older layout and renaming
// unsafe names.
#include "presets/PresetFolders.h"
#include "presets/FileNameCoding.h"
#include "tests/presets/support/PresetFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace halvek
{
namespace
{
// Runs the folder functions on real files in a temporary user folder and checks either the rows a
// scan returns or what is left on disk. For listing tests, put lays out files and scan walks them
// from the top, returning rows and adding any warnings to notices. The merge tests build a second,
// older folder and look at the contents of both afterwards, because which version keeps the plain
// name depends on modification times. The last tests cover which names get renamed and when a
// target name counts as free.
struct PresetFoldersTest : test::IsolatedTest
{
    PresetSpec spec = test::fixtureSpec (env.root().getChildFile ("data"));
    // Derived from spec, so it has to stay declared after it: members are initialised in the order
    // they are declared.
    juce::File user = userPresetsFolder (spec);
    std::vector<juce::String> notices;

    void SetUp() override { user.createDirectory(); }

    juce::File put (const juce::String& relative, const juce::String& text = "x")
    {
        // Joined as text because getChildFile takes a path that starts with "~" as absolute, and
        // "~home.kdpreset" would then land outside this folder.
        const juce::File file (user.getFullPathName() + "/" + relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    std::vector<PresetInfo> scan()
    {
        std::vector<PresetInfo> rows;
        // One count runs through the whole tree, so the limit on presets applies to all folders
        // together and not to each one.
        int counter = 0;
        scanPresetFolder (
            user, {}, 0, counter, spec, [this] (const juce::String& n) { notices.push_back (n); }, rows);
        return rows;
    }
};

// Joins the id paths into one string so that a single comparison checks which rows are there and
// in what order.
juce::String paths (const std::vector<PresetInfo>& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
        out.add (row.id.path);
    return out.joinIntoString ("|");
}

TEST_F (PresetFoldersTest, FilesListNaturallyBeforeTheirSubFolders)
{
    put ("Kit 10.kdpreset");
    put ("kit 2.kdpreset");
    put ("Kit 1.kdpreset");
    put ("Upper.KDPRESET");
    put ("notes.txt");
    put ("B/Two.kdpreset");
    put ("a/One.kdpreset");
    put ("a/deeper/Three.kdpreset");
    const auto rows = scan();
    // Numbers compare by value, so 2 comes before 10, and letter case is ignored, so "a" precedes
    // "B". The extension also matches in capitals, while notes.txt is left out.
    EXPECT_EQ (paths (rows), "Kit 1|kit 2|Kit 10|Upper|a/One|a/deeper/Three|B/Two");
    EXPECT_EQ (rows[4].folder, "a");
    EXPECT_EQ (rows[5].folder, "a/deeper");
    EXPECT_EQ (rows[0].folder, "");
    EXPECT_EQ (rows[0].id.kind, PresetId::user);
    EXPECT_EQ (rows[0].file, user.getChildFile ("Kit 1.kdpreset"));
    EXPECT_TRUE (notices.empty());
}

TEST_F (PresetFoldersTest, StoredLookAlikesShowAsPlainCharactersButStayInTheId)
{
    // U+2215 looks like a slash but is allowed in a file name. The row's name shows the plain
    // slash, while the id keeps the stored character so that it still leads to the file.
    const auto stem = "AC" + juce::String::charToString (0x2215) + "DC";
    put (stem + ".kdpreset");
    const auto rows = scan();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].name, "AC/DC");
    EXPECT_EQ (rows[0].id.path, stem);
}

TEST_F (PresetFoldersTest, FoldersBelowEightLevelsAreSkippedWithANotice)
{
    juce::String path;
    for (int level = 1; level <= 9; ++level)
    {
        // Each pass goes one folder deeper and puts one preset there. P1 to P8 are listed, and d9
        // gives the single notice.
        path += "d" + juce::String (level) + "/";
        put (path + "P" + juce::String (level) + ".kdpreset");
    }
    const auto rows = scan();
    ASSERT_EQ (rows.size(), 8u);
    EXPECT_EQ (rows.back().name, "P8");
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0], "preset folder deeper than 8 levels; skipped");
}

TEST_F (PresetFoldersTest, AtMostTenThousandPresetsAreListed)
{
    // 9999 at the top, then two folders with two each: the limit falls in the first folder, whose
    // scan stops, and the second folder reports again at its first file.
    for (int i = 0; i < 9999; ++i)
        user.getChildFile ("p" + juce::String (i) + ".kdpreset").create();
    put ("a/x.kdpreset");
    put ("a/y.kdpreset");
    put ("a/sub/z.kdpreset");
    put ("b/x.kdpreset");
    const auto rows = scan();
    EXPECT_EQ (rows.size(), 10000u);
    EXPECT_EQ (rows.back().id.path, "a/x");
    // A third notice would mean that a/sub had still been scanned after its parent stopped at the
    // limit.
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0], "more than 10000 presets; list truncated");
}

TEST_F (PresetFoldersTest, OlderCopyNamesCountUp)
{
    const auto a = put ("A.kdpreset");
    EXPECT_EQ (olderCopyFile (a).getFileName(), "A (older).kdpreset");
    put ("A (older).kdpreset");
    // The first kept copy has no number and the next one is 2, so a number says which copy it is.
    EXPECT_EQ (olderCopyFile (a).getFileName(), "A (older) 2.kdpreset");
    put ("A (older) 2.kdpreset");
    EXPECT_EQ (olderCopyFile (a).getFileName(), "A (older) 3.kdpreset");
}

TEST_F (PresetFoldersTest, MergeKeepsBothVersionsOfDifferingFiles)
{
    const auto old = env.root().getChildFile ("old");
    // The age is set explicitly because the merge compares modification times, and files written
    // moments apart would be too close to tell a clear winner.
    auto oldFile = [&] (const juce::String& name, const juce::String& text, juce::int64 ageMs)
    {
        const juce::File file (old.getFullPathName() + "/" + name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        file.setLastModificationTime (juce::Time::getCurrentTime() -
                                      juce::RelativeTime::milliseconds (ageMs));
    };
    put ("A.kdpreset", "current");
    user.getChildFile ("A.kdpreset")
        .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    // One second old against two hours, so this version takes the plain name and the user's file
    // moves to "A (older)".
    oldFile ("A.kdpreset", "old but newer", 1000);
    put ("Same.kdpreset", "same");
    oldFile ("Same.kdpreset", "same", 0);
    put ("B.kdpreset", "current B");
    // Five hours old against a file just written, so the user's B stays in place and this one
    // becomes the older copy.
    oldFile ("B.kdpreset", "old B older", 1000 * 3600 * 5);
    oldFile ("New.kdpreset", "new", 0);
    oldFile ("Sub/In.kdpreset", "in", 0);
    oldFile ("~home.kdpreset", "tilde", 0);
    oldFile (".DS_Store", "", 0);

    mergePresetFolder (old, user);
    EXPECT_EQ (user.getChildFile ("A.kdpreset").loadFileAsString(), "old but newer");
    EXPECT_EQ (user.getChildFile ("A (older).kdpreset").loadFileAsString(), "current");
    EXPECT_EQ (user.getChildFile ("B.kdpreset").loadFileAsString(), "current B");
    EXPECT_EQ (user.getChildFile ("B (older).kdpreset").loadFileAsString(), "old B older");
    EXPECT_EQ (user.getChildFile ("Same.kdpreset").loadFileAsString(), "same");
    // Equal contents need no second copy; the duplicate simply goes with the old folder.
    EXPECT_FALSE (user.getChildFile ("Same (older).kdpreset").exists());
    EXPECT_EQ (user.getChildFile ("New.kdpreset").loadFileAsString(), "new");
    EXPECT_EQ (user.getChildFile ("Sub/In.kdpreset").loadFileAsString(), "in");
    EXPECT_EQ (juce::File (user.getFullPathName() + "/~home.kdpreset").loadFileAsString(), "tilde");
    EXPECT_FALSE (old.exists()) << "only .DS_Store was left, so the old folder goes";

    // A second merge of a differing, newer A gives the next free name.
    oldFile ("A.kdpreset", "third", 0);
    mergePresetFolder (old, user);
    EXPECT_EQ (user.getChildFile ("A.kdpreset").loadFileAsString(), "third");
    // "A (older)" is still there from the first merge, so the version displaced now has to take
    // number 2 and must not overwrite it.
    EXPECT_EQ (user.getChildFile ("A (older) 2.kdpreset").loadFileAsString(), "old but newer");
}

TEST_F (PresetFoldersTest, MergeLeavesWhatIsBlocked)
{
    const auto old = env.root().getChildFile ("old");
    old.getChildFile ("Kit").createDirectory();
    old.getChildFile ("Kit/P.kdpreset").replaceWithText ("p");
    old.getChildFile ("F").createDirectory();
    // A plain file already has the name of the Kit folder, so its contents can't move across.
    user.getChildFile ("Kit").replaceWithText ("a file blocks the folder");
    user.getChildFile ("F").createDirectory();
    old.getChildFile ("F/Q.kdpreset").replaceWithText ("q");
    mergePresetFolder (old, user);
    EXPECT_TRUE (old.getChildFile ("Kit/P.kdpreset").existsAsFile());
    EXPECT_TRUE (user.getChildFile ("F/Q.kdpreset").existsAsFile());
    // The folder F merges although Kit can't, and the old folder must stay because it still holds
    // a preset.
    EXPECT_TRUE (old.isDirectory());
}

TEST_F (PresetFoldersTest, UnsafeNamesAreRenamedWhenTheNewNameIsFree)
{
    const auto colon = juce::String::charToString (0x2215);
    put ("a:b.kdpreset");
    put ("x:y/c|d.kdpreset");
    // The safe form of this name is the next file, which already exists. The rename must be
    // skipped, or one of the two presets would be lost.
    put ("taken:.kdpreset", "unsafe");
    put ("taken" + colon + ".kdpreset", "safe");
    put ("keep:me.txt");
    put (".hidden:x.kdpreset");
    renameUnsafeNames (user, 0, spec);
    EXPECT_TRUE (user.getChildFile ("a" + colon + "b.kdpreset").existsAsFile());
    EXPECT_FALSE (user.getChildFile ("a:b.kdpreset").exists());
    // Both the folder and the file inside it are renamed, each character having its own
    // look-alike: U+2215 for the colon and U+2223 for the bar.
    EXPECT_TRUE (user.getChildFile ("x" + colon + "y/c" + juce::String::charToString (0x2223) + "d.kdpreset")
                     .existsAsFile());
    EXPECT_EQ (user.getChildFile ("taken:.kdpreset").loadFileAsString(), "unsafe");
    EXPECT_EQ (user.getChildFile ("taken" + colon + ".kdpreset").loadFileAsString(), "safe");
    EXPECT_TRUE (user.getChildFile ("keep:me.txt").existsAsFile());
    EXPECT_TRUE (user.getChildFile (".hidden:x.kdpreset").existsAsFile());
}

TEST_F (PresetFoldersTest, ACaseOnlyRenameOfTheSameFileCountsAsFree)
{
    const auto file = put ("Name.kdpreset");
    EXPECT_TRUE (isFreeFor (file, user.getChildFile ("Other.kdpreset")));
    // Relies on a case-sensitive file system, where this is a second, unrelated file that a rename
    // would overwrite.
    EXPECT_FALSE (isFreeFor (file, put ("name.kdpreset")));
    // The same file under another path (as a case-blind file system would show it) is free.
    const auto link = user.getChildFile ("NAME.kdpreset");
    ASSERT_TRUE (link.getFullPathName().isNotEmpty());
    // A hard link gives one file two names. The target exists, yet renaming onto it loses nothing,
    // so the check has to compare file identity and not just existence.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (isFreeFor (file, link));
}
} // namespace
} // namespace halvek
