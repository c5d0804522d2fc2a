// The groove library: ids and link names, path resolution that stays inside its folders, folder
// listing (order, caps, empty files, packed kits), the scan with missing links, and source maps.
#include "grooves/library/GrooveIds.h"
#include "grooves/library/GrooveScanResult.h"
#include "grooves/surface/KitSurface.h"
#include "kit/container/KitContainerWriter.h"
#include "tests/grooves/library/GrooveFolders.h"
#include "tests/support/OddFiles.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using Ids = std::vector<std::string>;

// Drops the empty flags and keeps the given order, so a comparison of ids also checks the sorting.
Ids idsOf (const std::vector<GrooveEntry>& entries)
{
    Ids ids;
    for (const auto& e : entries)
        ids.push_back (e.id);
    return ids;
}

// Fills the file with x characters, not MIDI data: the listings in these tests go by name and
// size. Missing parent folders are made first.
void writeFile (const juce::File& file, std::size_t bytes)
{
    file.getParentDirectory().createDirectory();
    // juce::File::replaceWithData deletes the file when given no bytes, so an empty file has to be
    // made with create().
    if (bytes == 0)
    {
        file.create();
        return;
    }
    file.replaceWithData (std::string (bytes, 'x').data(), bytes);
}

TEST (GrooveIds, LibraryIdsAndLinkNames)
{
    // The folder name must be a whole path part. "User Grooves" alone counts, while "User
    // Grooves2/a.mid" merely starts with the same letters and does not.
    const std::pair<const char*, bool> ids[] = {{"User Grooves", true},     {"User Grooves/a.mid", true},
                                                {"Linked Grooves/x", true}, {"User Grooves2/a.mid", false},
                                                {"Rock/a.mid", false},      {"", false}};
    for (const auto& [id, library] : ids)
        EXPECT_EQ (isLibraryGrooveId (id), library) << id;

    // Links are named by their last path part, and a name already taken, compared without case,
    // gets a number before its extension. The second beat becomes "beat (2).mid" and the third
    // "BEAT (3).mid", each in its own spelling but with a lower-case extension. Folders are
    // counted separately, hence "Fills (2)".
    const auto names =
        linkedGrooves ({juce::File ("/a/Beat.mid"), juce::File ("/b/beat.MID"), juce::File ("/c/Fills"),
                        juce::File ("/d/BEAT.mid"), juce::File ("/e/Fills")});
    Ids got;
    for (const auto& n : names)
        got.push_back (n.name);
    EXPECT_EQ (got, (Ids{"Beat.mid", "beat (2).mid", "Fills", "BEAT (3).mid", "Fills (2)"}));

    // Spaces around a path and the text after a tab are cut off. Blank lines, relative paths, the
    // root "/" and paths starting with "~" give no link, which leaves two of the six lines.
    EXPECT_EQ (parseGrooveLinks ("/a/b.mid\n\n  /c/Fills \t comment\nrelative/x\n/\n~/x\n"),
               (std::vector<juce::File>{juce::File ("/a/b.mid"), juce::File ("/c/Fills")}));
    // Only the last part without its extension is the name; the tempo stays in it.
    EXPECT_EQ (grooveNameFromId ("Rock/Beat 1 120bpm.mid"), "Beat 1 120bpm");
}

using GrooveLibrary = testing::GrooveFolders;

TEST_F (GrooveLibrary, IdsResolveOnlyInsideTheirFolders)
{
    const auto links = env.root().getChildFile ("Links");
    // Only the folder is created. Neither one.mid nor Intro/x.mid exists here, yet both resolve
    // below, so a path is worked out from the id without asking for the file.
    links.getChildFile ("Fills/Intro").createDirectory();
    surface.setGrooveLinks (links.getChildFile ("Fills").getFullPathName() + "\n" +
                            links.getChildFile ("one.mid").getFullPathName());
    const auto kitGrooves = kitFolder.getChildFile ("grooves");

    struct Case
    {
        std::string id;
        juce::File expected; // none: the empty text
    };
    // The first part picks the root: the user folder, a link by its name, or else the kit's
    // grooves. Empty, "." and ".." parts and backslashes are refused even where the path would end
    // up inside again. "Linked Grooves/Fills/~x" is refused because "~x" is the first part below
    // the link, and juce::File::getChildFile takes a leading "~" as an absolute path.
    const Case cases[] = {
        {"Rock/Beat.mid", kitGrooves.getChildFile ("Rock/Beat.mid")},
        {"User Grooves/Slow.mid", surface.userGroovesFolder.getChildFile ("Slow.mid")},
        {"Linked Grooves/Fills/Intro/x.mid", links.getChildFile ("Fills/Intro/x.mid")},
        {"Linked Grooves/one.mid", links.getChildFile ("one.mid")},
        {"Linked Grooves/Nope/x.mid", {}},
        {"../x", {}},
        {"Rock/../../x", {}},
        {"~x", {}},
        {"/etc/passwd", {}},
        {"a\\b.mid", {}},
        {"Rock//a.mid", {}},
        {"Rock/./a.mid", {}},
        {"User Grooves/../x", {}},
        {"User Grooves/", {}},
        {"Linked Grooves/Fills/../../x", {}},
        {"Linked Grooves/Fills/~x", juce::File()},
    };
    for (const auto& c : cases)
    {
        const auto path = surface.grooveFilePath (c.id);
        // A default juce::File stands for a refused id, which the surface reports as empty text.
        EXPECT_EQ (path,
                   c.expected == juce::File() ? std::string() : c.expected.getFullPathName().toStdString())
            << c.id;
    }
    // "~x" inside a folder is an ordinary name below the first part.
    EXPECT_EQ (surface.grooveFilePath ("Rock/~x.mid"),
               kitGrooves.getChildFile ("Rock/~x.mid").getFullPathName().toStdString());

    // With no kit loaded, an id of the kit must give empty text, not a path relative to nothing.
    loaded = nullptr;
    EXPECT_EQ (surface.kitGroovesFolder(), "");
    EXPECT_EQ (surface.grooveFilePath ("Rock/Beat.mid"), "");
}

TEST_F (GrooveLibrary, KitGroovesFolderPrefersAsTheSettingsSay)
{
    // Not created yet, so the first check runs with a product folder that is set but does not
    // exist.
    const auto product = env.root().getChildFile ("Product grooves");
    surface.productGroovesFolder = product;
    EXPECT_EQ (surface.kitGroovesFolder(),
               kitFolder.getChildFile ("grooves").getFullPathName().toStdString());
    product.createDirectory();
    surface.productGroovesPreferred = true;
    EXPECT_EQ (surface.kitGroovesFolder(), product.getFullPathName().toStdString());

    // A packed kit is one file, so its grooves folder is a path that continues through the
    // container: the kit's own path plus "/grooves".
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    const auto hkit = env.root().getChildFile ("Packed.hkit").getFullPathName().toStdString();
    ASSERT_TRUE (sampler::writeBytesToFile (hkit, writer.toKitFile()));
    // The product folder exists by now, so the preference has to go back off before the kit's own
    // grooves can be chosen again.
    surface.productGroovesPreferred = false;
    loaded = std::make_shared<const MapKit> (MapKit{{}, hkit});
    EXPECT_EQ (surface.kitGroovesFolder(), hkit + "/grooves");
}

TEST_F (GrooveLibrary, ListsInNaturalOrderWithCapsAndEmptyFlags)
{
    const auto grooves = kitFolder.getChildFile ("grooves");
    // Written out of order on purpose. Plain text sorting would give 1, 10, 2; natural order
    // compares the numbers and gives 1, 2, 10.
    writeFile (grooves.getChildFile ("10 b.mid"), 20);
    writeFile (grooves.getChildFile ("2 a.mid"), 20);
    writeFile (grooves.getChildFile ("1 c.MID"), 20);
    writeFile (grooves.getChildFile ("Fills/empty.mid"), 0);
    writeFile (grooves.getChildFile ("notes.txt"), 20);
    // At 2 MiB this file is over the size cap, so it appears in no list below.
    writeFile (surface.userGroovesFolder.getChildFile ("big.mid"), 2 * 1024 * 1024);
    writeFile (surface.userGroovesFolder.getChildFile ("Jazz/zero.mid"), 0);
    // A link back up makes a cycle that must not be followed for ever.
    ASSERT_TRUE (surface.userGroovesFolder.createSymbolicLink (
        surface.userGroovesFolder.getChildFile ("Jazz/loop"), true));

    // The ids are relative to the listed folder. The extension matches without case, so "1 c.MID"
    // is in and notes.txt is out, and the file of no bytes is listed with its flag set.
    const auto listed = listGrooveFolder (grooves.getFullPathName().toStdString());
    EXPECT_EQ (listed,
               (std::vector<GrooveEntry>{
                   {"1 c.MID", false}, {"2 a.mid", false}, {"10 b.mid", false}, {"Fills/empty.mid", true}}));

    // Never created, so that the scan meets a link to a folder that is gone.
    const auto missingFolder = env.root().getChildFile ("Gone");
    const auto linkFile = env.root().getChildFile ("Linked.mid");
    writeFile (linkFile, 20);
    // Kit grooves come first and without a prefix, then the user folder, then the links in the
    // order given. Missing links stay in the list, and one without a groove's extension is shown
    // as a folder with a trailing slash.
    const auto result = scanGrooves (grooves.getFullPathName().toStdString(), surface.userGroovesFolder,
                                     {linkFile, missingFolder, env.root().getChildFile ("gone.mid")});
    EXPECT_EQ (idsOf (result.grooves),
               (Ids{"1 c.MID", "2 a.mid", "10 b.mid", "Fills/empty.mid", "User Grooves/Jazz/zero.mid",
                    "Linked Grooves/Linked.mid", "Linked Grooves/Gone/", "Linked Grooves/gone.mid"}));
    EXPECT_FALSE (result.grooves[4].empty);
    // The missing set holds the plain link ids, so the folder appears here without the slash it
    // has in the list.
    EXPECT_EQ (result.missing, (std::set<std::string>{"Linked Grooves/Gone", "Linked Grooves/gone.mid"}));
    // Jazz/loop leads back to the user folder and adds no second entry. The kit's folder and the
    // links are not among the watched folders.
    EXPECT_EQ (result.watched, (std::vector<juce::File>{surface.userGroovesFolder,
                                                        surface.userGroovesFolder.getChildFile ("Jazz")}));
}

TEST_F (GrooveLibrary, AFolderReachedByTwoLinksIsListedUnderEachAndACycleIsNotFollowed)
{
    // Lies outside the user folder, so its groove can be reached only through the links.
    const auto shared = env.root().getChildFile ("Shared");
    writeFile (shared.getChildFile ("beat.mid"), 20);
    const auto user = surface.userGroovesFolder;
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (shared.createSymbolicLink (user.getChildFile ("Rock"), true));
    ASSERT_TRUE (shared.createSymbolicLink (user.getChildFile ("Pop"), true));
    // Inside the shared folder a link back to itself: a cycle under each path.
    ASSERT_TRUE (shared.createSymbolicLink (shared.getChildFile ("again"), true));

    // The empty first argument leaves out kit grooves. Skipping each folder already seen anywhere
    // would lose Pop or Rock, while following "again" would add ids such as "User
    // Grooves/Pop/again/beat.mid".
    EXPECT_EQ (idsOf (scanGrooves ({}, user, {}).grooves),
               (Ids{"User Grooves/Pop/beat.mid", "User Grooves/Rock/beat.mid"}));
}

TEST_F (GrooveLibrary, ListsPackedKitEntries)
{
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    // Four bytes of header are enough, as listing does not parse the groove.
    writer.addEntry ("grooves/Rock/B 10.mid", "MThd");
    writer.addEntry ("grooves/Rock/B 9.MID", "MThd");
    writer.addEntry ("grooves/empty.mid", "");
    writer.addEntry ("grooves/notes.txt", "x");
    writer.addEntry ("other/x.mid", "MThd");
    const auto hkit = env.root().getChildFile ("Packed.hkit").getFullPathName().toStdString();
    ASSERT_TRUE (sampler::writeBytesToFile (hkit, writer.toKitFile()));
    // The same rules as for a folder on disk: natural order puts 9 before 10, the prefix
    // "grooves/" is cut off, and entries outside it or with another extension are left out.
    EXPECT_EQ (
        listGrooveFolder (hkit + "/grooves"),
        (std::vector<GrooveEntry>{{"empty.mid", true}, {"Rock/B 9.MID", false}, {"Rock/B 10.mid", false}}));
}

TEST_F (GrooveLibrary, SourceMapsLookUpTheNearestRecordedFolder)
{
    const auto file = env.root().getChildFile ("source-maps.txt");
    // Holds a folder, a file inside it, two unusable lines and one key twice.
    file.replaceWithText (
        "User Grooves/Rock\tGM\nUser Grooves/Rock/Fills/a.mid\tuser:Mine\nno tab here\n\tempty key\n"
        "User Grooves/Jazz\tfirst\nUser Grooves/Jazz\tsecond\n");
    surface.sourceMaps.file = file;
    // The lookup starts at the id itself and climbs folder by folder. "User Grooves/Rock/b.mid"
    // has no line, so its folder's GM applies; a.mid has its own, which wins. For Jazz the later
    // line counts. "Rock/b.mid" is a kit groove and does not match the user folder's Rock.
    const std::pair<const char*, const char*> cases[] = {
        {"User Grooves/Rock/Fills/a.mid", "user:Mine"},
        {"User Grooves/Rock/b.mid", "GM"},
        {"User Grooves/Pop/c.mid", ""},
        {"Rock/b.mid", ""},
        {"User Grooves/Jazz/x.mid", "second"},
    };
    for (const auto& [id, reference] : cases)
        EXPECT_EQ (surface.sourceMapOf (id), reference) << id;
    // The lookups have already read the table and the file has not changed since, so there is
    // nothing new to report.
    EXPECT_FALSE (surface.sourceMaps.reload());

    // A FIFO in the table's place hung the lookup, /dev/zero aborted it: each is an empty table.
    for (const auto& [what, make] : halvek::test::specialFiles())
    {
        // Keeping only these characters drops slashes and spaces, so the description becomes a
        // single file name.
        const auto special = env.root().getChildFile (juce::String ("special-") + juce::String (what).retainCharacters ("abcdefz05"));
        ASSERT_TRUE (make (special)) << what;
        surface.sourceMaps.setFile (special);
        // This id gave GM from the earlier file, so the check also shows that nothing of the old
        // table is left.
        EXPECT_EQ (surface.sourceMapOf ("User Grooves/Rock/b.mid"), "") << what;
    }
}
} // namespace
} // namespace halvek::drums
