// The groove browser's model: library rows and their tree, level entries in natural order, folder
// membership, the grooves list with duplicates, search scores and ranks, the click rules, counts,
// reveal, the tag filter, the empty state and the row menus.
#include "skin/browser/FileBrowser.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
using Rows = std::vector<std::tuple<std::string, std::string, int, bool>>; // label, id, depth, expandable

// Flattens the rows to tuples, so one comparison covers their order, depth and expandability
// together.
Rows rowsOf (const FileBrowser& b)
{
    Rows out;
    for (const auto& r : b.rows)
        out.emplace_back (r.label, r.id, r.depth, r.expandable);
    return out;
}

// Keeps the display names in order and drops the ids and folder flags.
std::vector<std::string> names (const std::vector<FileBrowser::FolderEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back (e.name);
    return out;
}

// A browser over a library as the skin view sets it up: 200/220/300/280 columns, row height 20,
// 400 pixels high, preview mode on.
std::unique_ptr<FileBrowser> libraryBrowser (std::vector<std::string> ids, bool virtualFolders = true)
{
    auto b = std::make_unique<FileBrowser> (std::vector<int>{200, 220, 300, 280}, 20, juce::Font (13.0f),
                                            juce::Colours::white, juce::Colours::orange);
    b->setSize (1000, 400);
    // The names of the three roots. The kit root's id is "/", while the user and linked roots use
    // these labels as their ids and as the first part of their grooves' ids.
    b->setLibrary ("Kit Grooves", "User Grooves", "Linked Grooves");
    b->setPreviewMode (true);
    if (virtualFolders)
    {
        // Favorites and Recently Used take the first two rows. Tests that pass false get a list
        // that starts at the Grooves row.
        b->setFavouritesLabel ("Favorites");
        b->setRecentLabel ("Recently Used");
    }
    b->setKitGrooves ("/kits/grooves", ids, "");
    return b;
}

TEST (GrooveBrowserModel, LibraryRowsFollowTheTreeAndItsOpenFolders)
{
    auto b =
        libraryBrowser ({"Funk/A.mid", "Funk/Fills/B.mid", "User Grooves/C.mid", "Linked Grooves/X/D.mid"});
    // Grooves and the roots start open, and folders below them start closed, so Funk/Fills has no
    // row yet. Funk can be expanded because it holds a folder, and X cannot because it holds only
    // a groove. User Grooves is expandable though it has no folder in it.
    EXPECT_EQ (rowsOf (*b), (Rows{{"Favorites", "Favorites", 0, false},
                                  {"Recently Used", "Recently Used", 0, false},
                                  {"Grooves", "*", 0, true},
                                  {"Kit Grooves", "/", 1, true},
                                  {"Funk", "Funk", 2, true},
                                  {"User Grooves", "User Grooves", 1, true},
                                  {"Linked Grooves", "Linked Grooves", 1, true},
                                  {"X", "Linked Grooves/X", 2, false}}));
    // Funk is row 4, so its one subfolder goes in at row 5 and eight rows become nine.
    b->toggleExpanded ("Funk");
    ASSERT_EQ (b->rows.size(), 9u);
    EXPECT_EQ (b->rows[5].id, "Funk/Fills");
    EXPECT_EQ (b->rows[5].depth, 3);

    // The Grooves row was open, so the toggle closes it and hides everything below, including the
    // opened Funk.
    b->toggleExpanded ("*");
    EXPECT_EQ (rowsOf (*b), (Rows{{"Favorites", "Favorites", 0, false},
                                  {"Recently Used", "Recently Used", 0, false},
                                  {"Grooves", "*", 0, true}}));
}

TEST (GrooveBrowserModel, TheLinkedRootNeedsALinkedGrooveAndAddGroovesFollowsTheUserRoot)
{
    auto b = libraryBrowser ({"A.mid", "User Grooves/F/x.mid"}, false);
    for (const auto& r : b->rows)
        EXPECT_NE (r.id, "Linked Grooves");
    // One linked groove is enough to bring the linked root in, as the last row.
    b->setKitGrooves ("/kits/grooves", {"A.mid", "User Grooves/F/x.mid", "Linked Grooves/one.mid"}, "");
    EXPECT_EQ (b->rows.back().id, "Linked Grooves");

    b->setCanAddGrooves (true);
    // The user root starts open, so this collapses it and hides F. The action row must still be
    // there, directly after the root.
    b->toggleExpanded ("User Grooves");
    const auto at = std::find_if (b->rows.begin(), b->rows.end(), [] (const auto& r) { return r.isAction; });
    ASSERT_NE (at, b->rows.end());
    EXPECT_EQ ((at - 1)->id, "User Grooves") << "follows the collapsed user root";
    // The row sits one level below its root's depth of 1, as a child would, although the root is
    // closed.
    EXPECT_EQ (at->depth, 2);
}

// Both lists hold two ids, so a refresh that compared only their lengths would go on showing B.
TEST (GrooveBrowserModel, ARenamedGrooveReplacesTheOldNameThoughTheCountStays)
{
    auto b = libraryBrowser ({"Funk/A.mid", "Funk/B.mid"});
    b->setKitGrooves ("/kits/grooves", {"Funk/A.mid", "Funk/Renamed.mid"}, "");
    EXPECT_EQ (names (b->foldersAt (1)), (std::vector<std::string>{"A", "Renamed"}));
}

// Natural order compares the digits as numbers, so B2 comes before b10, where plain text order
// would put 10 before 2. Ignoring case puts a before Zed, which byte order would reverse.
TEST (GrooveBrowserModel, EntriesPutFoldersFirstInNaturalOrderIgnoringCase)
{
    auto b = libraryBrowser ({"Funk/b10.mid", "Funk/B2.mid", "Funk/Zed/x.mid", "Funk/a/y.mid"});
    const auto entries = b->entriesUnder ("Funk/");
    EXPECT_EQ (names (entries), (std::vector<std::string>{"a", "Zed", "B2", "b10"}));
    EXPECT_TRUE (entries[0].isFolder);
    // Ids are relative to the prefix asked for and keep the extension that the display name drops.
    EXPECT_EQ (entries[3].id, "b10.mid");
}

TEST (GrooveBrowserModel, FolderMembership)
{
    auto b = libraryBrowser ({});
    struct Case
    {
        std::string folder, groove;
        bool in;
    };
    // "/" means the kit's own grooves, so it leaves out those under the other two roots, while "*"
    // takes in all of them. A folder must match up to a slash: Fun does not contain Funk/a.mid.
    // Favorites goes by marks, not by path, and nothing is marked here.
    for (const auto& c : std::vector<Case>{{"/", "User Grooves/x.mid", false},
                                           {"/", "Linked Grooves/x.mid", false},
                                           {"/", "x.mid", true},
                                           {"Funk", "Funk/Fills/a.mid", true},
                                           {"Fun", "Funk/a.mid", false},
                                           {"*", "anything.mid", true},
                                           {"Favorites", "a.mid", false}})
        EXPECT_EQ (b->inFolder (c.folder, c.groove), c.in) << c.folder << " / " << c.groove;
}

TEST (GrooveBrowserModel, GroovesOfEqualNotesAreListedOnceUnlessTheirKeyIsUnknown)
{
    auto b = libraryBrowser ({"Funk/a.mid", "Rock/copy.mid", "Rock/b.mid"});
    std::map<std::string, std::uint64_t> keys{{"Funk/a.mid", 7}, {"Rock/copy.mid", 7}, {"Rock/b.mid", 9}};
    // Reads the map by reference, so the keys changed further down take effect at the next
    // listing.
    b->grooveKeyOf = [&] (const std::string& id) { return keys[id]; };
    // The copy in Rock has key 7 like Funk/a.mid, so the two grooves give one row, although they
    // lie in different folders.
    EXPECT_EQ (b->groovesIn ("*", true), (std::vector<std::string>{"Funk/a.mid", "Rock/b.mid"}));
    // Zero means that the key is unknown. Two unknown keys do not make two grooves equal, so all
    // three are listed.
    keys["Funk/a.mid"] = keys["Rock/copy.mid"] = 0;
    EXPECT_EQ (b->groovesIn ("*", true).size(), 3u);
}

TEST (GrooveBrowserModel, AFoldersCountIsTheNumberOfRowsItLists)
{
    auto b = libraryBrowser ({"Rock/a.mid", "Rock/copy.mid", "Rock/b.mid", "Rock/Fills/again.mid", "Rock/c.mid"});
    // Five files give three rows: one for key 7, one for key 9 and one for the unknown key. Fills
    // still counts as a folder, although its only groove is a duplicate of one in Rock.
    std::map<std::string, std::uint64_t> keys{
        {"Rock/a.mid", 7}, {"Rock/copy.mid", 7}, {"Rock/b.mid", 9}, {"Rock/Fills/again.mid", 9}, {"Rock/c.mid", 0}};
    b->grooveKeyOf = [&] (const std::string& id) { return keys[id]; };
    EXPECT_EQ (b->folderCounts ("Rock").grooves, (int)b->groovesIn ("Rock", true).size());
    EXPECT_EQ (b->countText ("Rock"), "3 grooves in 1 folder") << "a.mid, b.mid and c.mid, whose key is unknown";
}

// Scores depend on how a word matches, and the scores of several words are added up.
TEST (GrooveBrowserModel, SearchScores)
{
    struct Case
    {
        const char* query;
        std::string id;
        int score;
    };
    // Kick scores 6 at the start of a word and 4 inside one. The initials of Big Kick score 3, and
    // letters merely found in order score 1, which digits are not granted: 123 does not match
    // a1b2c3. In "funk kick" the name gives 6 and the folder adds 3, making 9. One word without a
    // match, such as snare, brings the whole score to 0, and so does a blank query.
    for (const auto& c : std::vector<Case>{{"kick", "Funk/Big Kick.mid", 6},
                                           {"kick", "Funk/Bigkick.mid", 4},
                                           {"bk", "Funk/Big Kick.mid", 3},
                                           {"bgk", "Funk/Big Kick.mid", 1},
                                           {"123", "Funk/a1b2c3.mid", 0},
                                           {"123", "Funk/a123.mid", 4},
                                           {"funk kick", "Funk/Kick.mid", 9},
                                           {"funk snare", "Funk/Kick.mid", 0},
                                           {"  ", "Funk/Kick.mid", 0},
                                           {"KICK", "Funk/Kick.mid", 6}})
        EXPECT_EQ (searchScore (c.query, c.id, {}), c.score) << c.query << " on " << c.id;
    EXPECT_EQ (searchScore ("ri", "Funk/Groove.mid", {"Ride"}), 3) << "a tag that starts with the word";
}

TEST (GrooveBrowserModel, ASearchRanksEveryGrooveBestFirstWhateverRowIsSelected)
{
    auto b = libraryBrowser ({"Rock/Bigkick.mid", "Funk/Big Kick.mid", "User Grooves/snare.mid"});
    // The selected root holds only the snare, so both hits must come from outside it.
    b->selectionPath[0] = "User Grooves";
    b->searchText = "kick";
    // While a search runs, the selected folder no longer narrows the list, so the prefix is empty
    // and the entries carry full ids.
    EXPECT_EQ (b->prefixOf (1), "");
    const auto entries = b->foldersAt (1);
    ASSERT_EQ (entries.size(), 2u);
    // The library was given in the opposite order, so the result can only come from the scores.
    EXPECT_EQ (entries[0].id, "Funk/Big Kick.mid") << "6 before 4";
    EXPECT_EQ (entries[1].id, "Rock/Bigkick.mid");
}

TEST (GrooveBrowserModel, TheRecentFolderListsNewestFirstAndAsksAgainWhenSelectedAgain)
{
    auto b = libraryBrowser ({"a.mid", "b.mid", "c.mid"});
    int asked = 0;
    // Answers with the place in the recent list, 0 for the newest, and a negative number for a
    // groove that is not in it. That leaves b.mid out below.
    b->recentIndexOf = [&] (const std::string& id)
    {
        ++asked;
        return id == "c.mid" ? 0 : id == "a.mid" ? 1 : -1;
    };
    b->selectCell (0, 1); // Recently Used
    EXPECT_EQ (b->groovesIn ("Recently Used", true), (std::vector<std::string>{"c.mid", "a.mid"}));
    // Remembers how often the callback has run once the first listing has filled the ranks.
    const int first = asked;
    b->groovesIn ("Recently Used", true);
    EXPECT_EQ (asked, first) << "ranks are kept while the folder stays open";
    // Selecting the same row again drops the kept ranks, so the next listing has to ask once more.
    // How many calls that takes is left open, hence the plain greater-than.
    b->selectCell (0, 1);
    b->groovesIn ("Recently Used", true);
    EXPECT_GT (asked, first);
}

TEST (GrooveBrowserModel, CountsRootOfAndTheSelectedFolder)
{
    auto b = libraryBrowser (
        {"User Grooves/a.mid", "User Grooves/F/b.mid", "User Grooves/F/G/c.mid", "a.mid", "Funk/b.mid"});
    // Counts go down through all levels: a, b and c are the grooves, F and F/G the folders.
    EXPECT_EQ (b->folderCounts ("User Grooves").grooves, 3);
    EXPECT_EQ (b->folderCounts ("User Grooves").folders, 2);
    // The kit root counts a.mid and Funk/b.mid and nothing that belongs to the user root.
    EXPECT_EQ (b->folderCounts ("/").grooves, 2);
    EXPECT_EQ (b->folderCounts ("/").folders, 1);
    EXPECT_EQ (b->countText ("User Grooves"), "3 grooves in 2 folders");

    EXPECT_EQ (b->rootOf ("User Grooves/Funk"), "User Grooves");
    EXPECT_EQ (b->rootOf ("User Grooves"), "User Grooves");
    // A root matches only as a whole path segment, so a folder whose name merely begins like the
    // user root belongs to the kit.
    EXPECT_EQ (b->rootOf ("User Grooves Old"), "/");

    // The path holds one segment per level, and the selected folder's id joins them with slashes.
    b->selectionPath[0] = "User Grooves";
    b->selectionPath[1] = "Funk";
    b->selectionPath[2] = "Fills";
    EXPECT_EQ (b->selectedFolderId(), "User Grooves/Funk/Fills");
    // Clears all levels first. Otherwise Fills would remain at level 2 and be joined to the next
    // id.
    b->selectionPath = {};
    // The Grooves row adds no segment of its own, so the id is just Funk.
    b->selectionPath[0] = "*";
    b->selectionPath[1] = "Funk";
    EXPECT_EQ (b->selectedFolderId(), "Funk");
}

TEST (GrooveBrowserModel, RevealOpensTheAncestorsAndSelectsTheFolder)
{
    auto b = libraryBrowser ({"User Grooves/Funk/Fills/a.mid"});
    // Closes the root, which starts open, so that reveal has to open it again.
    b->toggleExpanded ("User Grooves");
    // Scrolls the columns one level along, so that the return to level 0 can be seen.
    b->firstLevel = 1;
    int saved = 0;
    b->viewChanged = [&] { ++saved; };
    b->reveal ("User Grooves/Funk/Fills");
    // Open state is kept in two sets: roots start open and are listed when collapsed, while
    // folders below them start closed and are listed when expanded. Reveal has to change both to
    // make the row visible.
    EXPECT_FALSE (b->collapsedIds.contains ("User Grooves"));
    EXPECT_TRUE (b->expandedIds.contains ("User Grooves/Funk"));
    // Only the ancestors are opened. The revealed folder itself stays closed.
    EXPECT_FALSE (b->expandedIds.contains ("User Grooves/Funk/Fills"));
    // In a library the tree fills one column, so the full id goes into level 0 instead of being
    // split over the levels.
    EXPECT_EQ (b->selectionPath[0], "User Grooves/Funk/Fills");
    EXPECT_EQ (b->firstLevel, 0);
    // Several things change, yet the view is reported as changed just once.
    EXPECT_EQ (saved, 1);
    EXPECT_TRUE (std::any_of (b->rows.begin(), b->rows.end(),
                              [] (const auto& r) { return r.id == "User Grooves/Funk/Fills"; }));
}

TEST (GrooveBrowserModel, WithoutALibraryFoldersOpenDownTheColumnsAndTheStripScrolls)
{
    // Builds a browser without setLibrary, so each column shows one folder level instead of a
    // tree.
    const auto make = [] (int columns)
    {
        auto b =
            std::make_unique<FileBrowser> (std::vector<int> (static_cast<std::size_t> (columns), 100), 20,
                                           juce::Font (13.0f), juce::Colours::white, juce::Colours::orange);
        b->setSize (100 * columns, 200);
        b->setKitGrooves ("/kits/grooves", {"A/B/C/D/x.mid", "A/y.mid", "Z/z.mid"}, "");
        return b;
    };
    auto b = make (3);
    EXPECT_EQ (b->selectionPath[0], "A") << "the first folder";
    // Depth counts the levels on show: the top one and the contents of A.
    EXPECT_EQ (b->folderDepth(), 2);
    b->selectCell (1, 0); // B
    EXPECT_EQ (b->selectionPath[1], "B");
    // B holds nothing but C, which would normally be opened along with it, but C's level is the
    // last visible column.
    EXPECT_EQ (b->selectionPath[2], "") << "nothing is opened in the last visible column";
    EXPECT_EQ (b->firstLevel, 0);
    b->selectCell (2, 0); // C, in the last visible column: its sub-level becomes the last column
    EXPECT_EQ (b->firstLevel, 1);
    // The first argument is a level, not a visible column: with three columns scrolled by one,
    // level 3 is the last one on screen.
    b->selectCell (3, 0); // D
    EXPECT_EQ (b->folderDepth(), 5);
    // With D open there are five levels, and 5 less 3 columns leaves 2 as the furthest scroll.
    EXPECT_EQ (b->firstLevel, 2) << "never beyond the depth less the columns";

    auto wide = make (4);
    wide->selectCell (0, 0); // A holds B (and y.mid): nothing to descend into
    EXPECT_EQ (wide->selectionPath[1], "");
    wide->setKitGrooves ("/kits/other", {"A/B/C/x.mid", "Z/z.mid"}, "");
    // A folder whose only entry is another folder is opened straight through, so one click on A
    // goes on to B and C. It ends there because C holds a groove and no folder.
    wide->selectCell (0, 0); // A holds only B, which holds only C
    EXPECT_EQ (wide->selectionPath[1], "B");
    EXPECT_EQ (wide->selectionPath[2], "C");
    EXPECT_EQ (wide->selectionPath[3], "");
}

TEST (GrooveBrowserModel, ATagHidesFoldersWithoutTaggedGroovesButNotTheOpenOne)
{
    auto b = std::make_unique<FileBrowser> (std::vector<int>{100, 100}, 20, juce::Font (13.0f),
                                            juce::Colours::white, juce::Colours::orange);
    b->setSize (200, 200);
    b->setKitGrooves ("/k", {"Jazz/a.mid", "Rock/b.mid", "Pop/c.mid"}, "");
    // Tags only the groove in Rock, so Jazz and Pop have nothing to show for Ride.
    b->handTagsOf = [] (const std::string& id)
    {
        return HandTags{id == "Rock/b.mid" ? std::vector<std::string>{"Ride"} : std::vector<std::string>{},
                        false};
    };
    // Jazz is open when the tag is set. That alone keeps it in the list, while Pop disappears.
    b->selectionPath[0] = "Jazz";
    b->setTags ({"Ride"});
    EXPECT_EQ (names (b->foldersAt (0)), (std::vector<std::string>{"Jazz", "Rock"}));
}

TEST (GrooveBrowserModel, TheEmptyStateSaysWhyAndOffersWhatHelps)
{
    auto b = libraryBrowser ({"Funk/kick.mid", "User Grooves/F/x.mid"});
    // No groove has a tag, so choosing Ride empties a list in which the search alone would find
    // kick.
    b->handTagsOf = [] (const std::string&) { return HandTags{}; };
    b->addGrooves = [] {};
    b->selectionPath[0] = "Funk";
    b->searchText = "kick";
    b->selectedTags = {"Ride"};
    auto state = b->emptyState();
    ASSERT_EQ (state.lines.size(), 1);
    EXPECT_EQ (state.lines[0], "No matches");
    ASSERT_EQ (state.links.size(), 2u);
    EXPECT_EQ (state.links[0].text, "Clear Tags");
    EXPECT_EQ (state.links[1].text, "Clear Search");

    // Nothing matches zzz with or without the tag, so clearing the tags could not help and one
    // link is left.
    b->searchText = "zzz";
    state = b->emptyState();
    ASSERT_EQ (state.links.size(), 1u);
    EXPECT_EQ (state.links[0].kind, 1);

    b->searchText.clear();
    b->selectedTags.clear();
    // The user root loses its only groove, so it is now empty in itself and not because of a
    // filter.
    b->setKitGrooves ("/kits/grooves", {"Funk/kick.mid"}, "");
    b->selectionPath[0] = "User Grooves";
    state = b->emptyState();
    EXPECT_EQ (state.lines[0], "No grooves in User Grooves");
    ASSERT_EQ (state.links.size(), 1u);
    EXPECT_EQ (state.links[0].text, "Add Grooves...");
    // Now the kit root is the empty one. New grooves go to the user root, so no link is offered
    // here.
    b->setKitGrooves ("/kits/grooves", {"User Grooves/a.mid", "User Grooves/b.mid"}, "");
    b->selectionPath[0] = "/";
    state = b->emptyState();
    EXPECT_EQ (state.lines[0], "No grooves in Kit Grooves");
    EXPECT_TRUE (state.links.empty());
}

TEST (GrooveBrowserModel, ABrowserWithNothingToListSaysSoInOneLineAcrossIt)
{
    // Each case gives the groove folder and its contents, then the line expected and how wide it
    // must be.
    struct Case
    {
        const char* what;
        bool library;
        std::string folder;
        std::vector<std::string> grooves;
        std::string source;
        const char* line; // empty: no empty state
        bool whole;       // the line spans the columns, not the grooves column alone
    };
    const Case cases[] = {
        {"no groove source, library", true, "", {}, "Kit Grooves", "No grooves in Kit Grooves", true},
        {"no groove source, no library", false, "", {}, "Kit Grooves", "No grooves in Kit Grooves", true},
        {"no groove source and no name for it", false, "", {}, "", "No grooves", true},
        {"an empty folder, no library",
         false,
         "/kits/grooves",
         {},
         "Kit Grooves",
         "No grooves in Kit Grooves",
         true},
        {"an empty folder in the library",
         true,
         "/kits/grooves",
         {},
         "Kit Grooves",
         "No grooves in Grooves",
         false},
        {"grooves, no library", false, "/kits/grooves", {"Funk/a.mid"}, "Kit Grooves", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FileBrowser b ({200, 220, 300, 280}, 20, juce::Font (13.0f), juce::Colours::white,
                       juce::Colours::orange);
        b.setSize (1200, 400);
        if (c.library)
        {
            b.setLibrary ("Kit Grooves", "User Grooves", "Linked Grooves");
            b.setPreviewMode (true);
        }
        b.grooveSourceName = c.source;
        b.setKitGrooves (c.folder, c.grooves, "");
        // Without a groove folder the selection is set by hand: the Grooves row in a library, no
        // folder otherwise.
        if (c.folder.empty())
            b.selectionPath[0] = c.library ? "*" : "";
        const auto state = b.emptyState();
        // An empty expected line stands for a browser that lists something, so there is no layout
        // to look at.
        if (*c.line == 0)
        {
            EXPECT_TRUE (state.lines.isEmpty()) << state.lines.joinIntoString ("|");
            continue;
        }
        ASSERT_EQ (state.lines, juce::StringArray (c.line));
        EXPECT_TRUE (state.links.empty()) << "nothing can be cleared or added where nothing is listed";
        const auto layout = b.emptyStateLayout (state);
        ASSERT_EQ (layout.lineRects.size(), 1u);
        const auto r = layout.lineRects[0];
        // Columns of 200 and 220 (+ a sixth of the rest) in the library, all four (1000) without.
        const int columns = c.library ? 200 + 220 + 580 / 6 : 1000;
        if (c.whole)
            EXPECT_EQ (r, juce::Rectangle<int> (8, r.getY(), columns - 16, 20));
        else
            EXPECT_EQ (r.getX(), 200 + 8) << "the grooves column";
        EXPECT_GT (r.getY(), 0);
        EXPECT_LT (r.getBottom(), b.getHeight());
    }
}

TEST (GrooveBrowserModel, RowMenusOfferWhatTheRowAllows)
{
    auto b = libraryBrowser ({"Funk/a.mid", "User Grooves/F/x.mid", "Linked Grooves/L/y.mid"}, false);
    // Without a header, row i begins at y = 20 * i, which the point calculation below relies on.
    b->headerHeight = 0;
    std::vector<std::string> called;
    b->reinstallGrooves = [&] { called.push_back ("reinstall"); };
    b->unlinkFolder = [&] (const std::string& id) { called.push_back ("unlink " + id); };
    b->trashItem = [&] (const std::string& id) { called.push_back ("trash " + id); };
    // Pairs of id and shown name: the menu displays the second, and the callback receives the
    // first.
    b->mapChoices = [] {
        return std::vector<std::pair<std::string, std::string>>{{"GM", "General MIDI"}, {"user:A", "A"}};
    };
    b->setSourceMap = [&] (const std::string& id, const std::string& map)
    { called.push_back ("map " + id + "=" + map); };
    // Registers L as a linked folder before its menu is asked for.
    b->setLinkedFolders ({"Linked Grooves/L"}, {});
    // Rows: Grooves, Kit Grooves (/), Funk, User Grooves, F, Linked Grooves, L.
    const auto rowPoint = [&] (const std::string& id)
    {
        // Finds the row by id and returns a point 5 pixels into it, so the menus do not depend on
        // counted row numbers.
        for (std::size_t i = 0; i < b->rows.size(); ++i)
            if (b->rows[i].id == id)
                return juce::Point<int> (50, static_cast<int> (i) * 20 + 5);
        // Reports the missing row without ending the test, so a point still has to be returned.
        ADD_FAILURE() << "no row " << id;
        return juce::Point<int>();
    };
    const auto texts = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::string> out;
        // The iterator does not go into submenus, so Source Map appears as a single text whatever
        // maps it holds.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.push_back (it.getItem().text.toStdString());
        return out;
    };
    EXPECT_EQ (texts (b->menuAt (rowPoint ("/"))), (std::vector<std::string>{"Reinstall Kit Grooves"}));
    EXPECT_EQ (texts (b->menuAt (rowPoint ("User Grooves/F"))),
               (std::vector<std::string>{"Remove...", "Source Map"}));
    // The user root can be given a source map but not removed, unlike the folder F inside it.
    EXPECT_EQ (texts (b->menuAt (rowPoint ("User Grooves"))), (std::vector<std::string>{"Source Map"}));
    EXPECT_EQ (texts (b->menuAt (rowPoint ("Linked Grooves/L"))),
               (std::vector<std::string>{"Remove...", "Source Map"}));
    EXPECT_TRUE (texts (b->menuAt (rowPoint ("*"))).empty());

    // The source map menu ticks General MIDI while nothing is set; its items call back with copies.
    const auto menu = b->sourceMapMenu ("User Grooves/F");
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "General MIDI");
    EXPECT_TRUE (it.getItem().isTicked);
    ASSERT_TRUE (it.next());
    // Takes the second item's action out of the menu, to be run after the browser has gone.
    auto action = it.getItem().action;
    // Destroys the browser before the action runs. A menu can outlive its browser, so the action
    // must hold its own copies of the callback, the folder id and the map id.
    b.reset();
    action();
    // A single call also shows that building all the menus above triggered nothing.
    EXPECT_EQ (called, (std::vector<std::string>{"map User Grooves/F=user:A"}));
}
TEST (GrooveBrowserModel, DroppedFilesAreMidiFilesOrFoldersFromOutsideTheUserGrooves)
{
    // This gives an unused path and creates nothing. Making the two folders inside it creates the
    // root as well.
    const auto root = juce::File::createTempFile ("drop");
    ASSERT_TRUE (root.getChildFile ("User").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Outside").createDirectory());
    auto b = libraryBrowser ({});
    b->userGroovesFolder = root.getChildFile ("User");
    const auto path = [&] (const char* rel) { return root.getChildFile (rel).getFullPathName(); };
    // Only the two folders exist on disk, so files are judged by name. MID in capitals counts as
    // MIDI and the wav does not. User and what lies in it are left out because they are in the
    // user grooves already.
    const juce::StringArray dropped{path ("User/in.mid"),   path ("User"),    path ("Outside/a.MID"),
                                    path ("Outside/b.wav"), path ("Outside"), path ("c.mid")};
    EXPECT_EQ (b->acceptedFiles (dropped),
               (juce::StringArray{path ("Outside/a.MID"), path ("Outside"), path ("c.mid")}));
    EXPECT_FALSE (b->isInterestedInFileDrag (dropped)) << "no interest without a handler";
    juce::StringArray added;
    b->addDroppedFiles = [&] (const juce::StringArray& paths) { added = paths; };
    // Now there is a handler, but neither path would be accepted, so the drag is still turned
    // down.
    EXPECT_FALSE (b->isInterestedInFileDrag ({path ("User/in.mid"), path ("Outside/b.wav")}));
    // The whole mixed list is dropped, and the handler receives just the three accepted paths.
    b->filesDropped (dropped, 10, 10);
    EXPECT_EQ (added.size(), 3);
    EXPECT_FALSE (b->fileDragOver);
    root.deleteRecursively();
}
} // namespace
} // namespace halvek::drums::skin
