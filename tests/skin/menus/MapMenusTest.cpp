// The skin's notes and drum map menus driven through a window's peer over a processor playing the
// render kit, and the user map files behind them: written, read back, refused with the reason.
#include "editor/look/Dialog.h"
#include "grooves/maps/MapText.h"
#include "grooves/testing/MapFiles.h"
#include "skin/menus/MapFiles.h"
#include "skin/menus/NoteBindings.h"
#include "skin/menus/NoteLabelExport.h"
#include "skin/menus/SkinMenus.h"
#include "skin/texts/NoteNames.h"
#include "skin/widgets/SheetButton.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/FileSizeLimit.h"

namespace halvek::drums::testing
{
namespace
{
// Works the skin's menus by clicking their buttons and reading the rows that the opened menu
// reported. Rows are addressed by their path, with submenu and row text joined by a slash, as in
// "Octave 3 (60-71)/C3".
struct MapWindow : test::SkinViewWindow
{
    explicit MapWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
    // A test may end with a menu still open, which must not outlive the window and view it belongs
    // to.
    ~MapWindow() override { juce::PopupMenu::dismissAllActiveMenus(); }

    std::vector<e2e::MenuEntry> open (const juce::String& id)
    {
        // Rows of an earlier menu are dropped first, so a click that opens nothing returns an
        // empty list instead of stale rows.
        e2e::openMenuEntries().clear();
        clickOn (test::requireByTestId (view, id));
        return e2e::openMenuEntries();
    }

    bool pick (const juce::String& id, const juce::String& path)
    {
        // open() returns its rows by value, so the row and its action stay valid while the menu is
        // dismissed.
        for (const auto& row : open (id))
            if (row.path == path)
            {
                // The menu closes before the action runs, since the action may open a dialog of
                // its own. The action is called directly and not through the menu's result.
                juce::PopupMenu::dismissAllActiveMenus();
                // A disabled row gives a quiet false, so a test can expect it; a row that is not
                // there is recorded as a failure as well.
                if (!row.enabled)
                    return false;
                row.action();
                return true;
            }
        ADD_FAILURE() << "no row " << path << " in the menu of " << id;
        return false;
    }
};

// Each test gets a view with a notes menu on the kick's second slot, the map menu and a clear
// button, shown in a window that takes the clicks. Changes are read back from the processor's drum
// map state, which the view and the direct skin:: calls share.
class MapMenusTest : public SkinViewTest
{
protected:
    void SetUp() override
    {
        SkinViewTest::SetUp();
        // User maps go below the test's own root folder, so a test starts without user maps and
        // leaves none elsewhere.
        processor->surface.drumMaps.userMapsFolder = env.root().getChildFile ("Maps");
        // Slots count from 0, so "map:kick.1" binds the menu to the kick's second note.
        view =
            makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "menu", "id": "kickSecond", "image": "tab", "at": [10, 40], "list": "notes", "bind": "map:kick.1"},
            {"type": "menu", "id": "maps", "image": "tab", "at": [80, 40], "list": "mapPresets"},
            {"type": "button", "id": "clear", "image": "tab", "at": [150, 40], "action": "clearMap"}]}])"));
        skin::installSkinMenus (*view);
        window = std::make_unique<MapWindow> (*view);
    }

    void TearDown() override
    {
        // The window refers to the view and the view to the processor, so they go in that order,
        // before the base fixture is taken down.
        window.reset();
        view.reset();
        SkinViewTest::TearDown();
    }

    DrumMapState& maps() { return processor->surface.drumMaps; }

    std::string triggerName (const std::string& id)
    {
        for (const auto& t : processor->surface.currentKit()->triggers)
            if (t.id == id)
                return t.name;
        return {};
    }

    // Joins title and message of the newest notice, as in "Couldn't import the map: prose.hmap
    // isn't a drum map"; the text is empty when nothing is queued.
    juce::String lastNotice()
    {
        const auto queued = processor->notices_.queued();
        return queued.empty() ? juce::String() : queued.back().title + ": " + queued.back().message;
    }

    // The map menu's button opens its menu again only a while after it closed.
    static void pauseForTheMenuButton() { juce::MessageManager::getInstance()->runDispatchLoopUntil (700); }

    // A user map "Rock" on disk, chosen, then edited from the notes menu: unsaved.
    juce::File editedUserMap()
    {
        // Saving also makes "Rock" the current map. The edit then puts note 60 into the kick's
        // second slot, and differsFromKit() reports it as unsaved although the chosen map is a
        // user map.
        EXPECT_TRUE (skin::saveUserMap (maps(), "Rock"));
        EXPECT_TRUE (window->pick ("kickSecond", "Octave 3 (60-71)/C3"));
        EXPECT_TRUE (maps().differsFromKit());
        return maps().userMapFile ("Rock");
    }

    std::unique_ptr<skin::SkinView> view;
    std::unique_ptr<MapWindow> window;
};

// A file that cannot be read gives an empty block, so comparing two results says something only if
// the first one is known to have content.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

TEST (MapBindings, OnlyMapPrefixedBindsWithASlotNameANoteSlot)
{
    struct Case
    {
        std::string text;
        std::optional<std::pair<std::string, int>> expected;
    };
    // The last dot separates the slot, so "hat.open.0" is trigger "hat.open" and slot 0. A slot
    // that is not a number reads as 0 and an empty trigger is let through, but a missing dot or a
    // prefix in another case gives no binding.
    const Case cases[] = {
        {"map:kick.1", std::pair<std::string, int>{"kick", 1}},
        {"map:hat.open.0", std::pair<std::string, int>{"hat.open", 0}},
        {"map:.1", std::pair<std::string, int>{"", 1}},
        {"map:kick.x", std::pair<std::string, int>{"kick", 0}},
        {"map:kick", std::nullopt},
        {"kick.1", std::nullopt},
        {"MAP:kick.1", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto b = skin::parseMapBinding (c.text);
        ASSERT_EQ (b.has_value(), c.expected.has_value()) << c.text;
        if (b)
        {
            EXPECT_EQ (b->trigger, c.expected->first) << c.text;
            EXPECT_EQ (b->slot, c.expected->second) << c.text;
        }
    }
}

TEST_F (MapMenusTest, TheNotesMenuListsEveryNoteMarksTheOnesOtherTriggersHoldAndSetsTheBoundSlot)
{
    const auto rows = window->open ("kickSecond");
    juce::PopupMenu::dismissAllActiveMenus();
    // One row for no note plus the 128 MIDI notes, so note n is at index n + 1. The octave is n /
    // 12 - 2: note 60 is C3, and note 127 is G8 in a last group of only eight notes.
    ASSERT_EQ (rows.size(), 129u);
    EXPECT_EQ (rows[0].path, "----");
    EXPECT_EQ (rows[1].path, "Octave -2 (0-11)/C-2");
    EXPECT_EQ (rows.back().path, "Octave 8 (120-127)/G8");
    // Built from its code point, so the expected text does not depend on how a string literal is
    // encoded.
    const auto middleDot = juce::String::charToString ((juce::juce_wchar)0x00B7);
    EXPECT_EQ (rows[1 + RenderKit::crashNote].path,
               "Octave 2 (48-59)/C#2 " + middleDot + " " + juce::String (triggerName ("crash")));
    EXPECT_EQ (rows[1 + RenderKit::kickNote].path, "Octave 1 (36-47)/C1")
        << "the bound trigger's own note is not marked";

    // Only slot 1 changes; the kick keeps its own first note through all three picks.
    ASSERT_TRUE (window->pick ("kickSecond", "Octave 3 (60-71)/C3"));
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (RenderKit::kickNote, 60));
    // The row's path includes the mark with the holder's name, so it has to be spelled that way to
    // be found.
    ASSERT_TRUE (window->pick ("kickSecond", "Octave 2 (48-59)/C#2 " + middleDot + " " +
                                                 juce::String (triggerName ("crash"))));
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (RenderKit::kickNote, RenderKit::crashNote));
    EXPECT_EQ (maps().notesOf ("crash").first, -1) << "a note moves from the trigger that held it";
    // The "----" row stores -1, the value of an unassigned slot.
    ASSERT_TRUE (window->pick ("kickSecond", "----"));
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (RenderKit::kickNote, -1));
}

TEST_F (MapMenusTest, ClearingAllMappingsAsksFirstAndUnassignsEveryNote)
{
    // The button only opens the question. The notes are still there after Cancel, and the second
    // click shows that cancelling left the button usable.
    window->clickOn (test::requireByTestId (*view, "clear"));
    ASSERT_NE (window->dialog(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Clear all mappings?");
    ASSERT_TRUE (window->answer ("Cancel"));
    window->settle();
    EXPECT_EQ (maps().notesOf ("kick").first, RenderKit::kickNote);

    window->clickOn (test::requireByTestId (*view, "clear"));
    ASSERT_TRUE (window->answer ("Clear All"));
    for (const auto& entry : maps().entries())
    {
        EXPECT_EQ (entry.note1, -1) << entry.id;
        EXPECT_EQ (entry.note2, -1) << entry.id;
    }
}

TEST_F (MapMenusTest, AnExportedMapImportsBackAsAUserMapWithTheSameNotes)
{
    ASSERT_TRUE (window->pick ("kickSecond", "Octave 3 (60-71)/C3"));
    // These entries, with the kick's second note at 60, are what the import has to bring back
    // later.
    const auto exported = maps().entries();
    const auto picked = env.root().getChildFile ("Out").getChildFile ("mine.txt");
    skin::SkinView::FileRequest asked;
    // Replaces the file chooser and answers at once: a save gets mine.txt, which the export must
    // turn into mine.hmap, and an import gets that mine.hmap.
    view->pickFile =
        [&] (const skin::SkinView::FileRequest& request, std::function<void (const juce::File&)> then)
    {
        asked = request;
        then (request.save ? picked : picked.withFileExtension (".hmap"));
    };
    ASSERT_TRUE (window->pick ("maps", "Export Map..."));
    EXPECT_EQ (asked.title, "Export Map");
    const auto file = picked.withFileExtension (".hmap");
    ASSERT_TRUE (file.existsAsFile()) << "the picked name takes the map extension";
    const auto json = juce::JSON::parse (file);
    EXPECT_EQ (json["format"].toString(), "halvek-drum-map");
    EXPECT_EQ ((int)json["version"], 1);
    // The file is written with CRLF line ends.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));
    EXPECT_EQ (json["notes"]["crash_choke"].size(), 1);

    // Edited afterwards: importing asks about the edits first.
    ASSERT_TRUE (window->pick ("kickSecond", "Octave 4 (72-83)/C4"));
    // By now the kick's second note is 72, so the entries match the exported ones again only if
    // the import really read the file.
    ASSERT_TRUE (window->pick ("maps", "Import Map..."));
    EXPECT_EQ (asked.title, "Import Map");
    ASSERT_NE (window->dialog(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Keep your changes?");
    ASSERT_TRUE (window->answer ("Don't Save"));
    // "Don't Save" drops the 72 and lets the import go on, which brings the 60 back from the file.
    EXPECT_EQ (maps().entries(), exported);
    EXPECT_TRUE (maps().userMapExists());
    const auto stored = maps().effectiveName();
    // The imported map is stored as a user map and made current, so effectiveName() gives the name
    // it was stored under.
    EXPECT_FALSE (skin::isKitMapName (maps(), stored)) << "an imported map never takes a kit map's name";
    EXPECT_TRUE (maps().userMapFile (stored).existsAsFile());

    // The user map is listed in the map menu (opened again once its button's re-open guard ends).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    const auto rows = window->open ("maps");
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (std::any_of (rows.begin(), rows.end(),
                              [&] (const auto& r) { return r.path == juce::String (stored); }));
    EXPECT_TRUE (
        std::any_of (rows.begin(), rows.end(), [] (const auto& r) { return r.path == "Rename..."; }));
}

TEST_F (MapMenusTest, ExportToProToolsWritesTheNoteLabelsOfTheCurrentMapAndSaysWhere)
{
    ASSERT_TRUE (window->pick ("maps", "Export to Pro Tools..."));
    ASSERT_NE (window->dialog(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Exported to Pro Tools");
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Pro Tools/Pro Tools Presets/MIDI Custom Settings/Note Labels");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.ptpreset");
    // Exactly one file is expected, so the folder must hold no presets before this test.
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (window->dialog()->message.contains (files[0].getFileName()));
    EXPECT_TRUE (files[0].getFileName().startsWith (juce::String (processor->surface.kitName())));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (files[0].loadFileAsData (bytes));
    // The expected bytes come from the same two functions as the export, so this only proves that
    // the file was written whole. The label check below looks at the content itself.
    EXPECT_EQ (bytes, skin::noteLabelPreset (skin::mapNoteLabels (processor->surface)));
    // The labels name the drum on each mapped note, in note order.
    const auto labels = skin::mapNoteLabels (processor->surface);
    ASSERT_FALSE (labels.empty());
    EXPECT_TRUE (std::any_of (labels.begin(), labels.end(),
                              [&] (const auto& l) {
                                  return l.first == RenderKit::crashNote && l.second == triggerName ("crash");
                              }));
    ASSERT_TRUE (window->answer ("OK"));
    window->settle();

    // A map without notes writes nothing and says why.
    window->clickOn (test::requireByTestId (*view, "clear"));
    ASSERT_TRUE (window->answer ("Clear All"));
    window->settle();
    // The first export has to go, or the folder could not show that the refused export wrote
    // nothing.
    ASSERT_TRUE (files[0].deleteFile());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    ASSERT_TRUE (window->pick ("maps", "Export to Pro Tools..."));
    ASSERT_NE (window->dialog(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Couldn't export to Pro Tools");
    EXPECT_EQ (window->dialog()->message, "This map has no drums on any keys yet.");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*.ptpreset").isEmpty());
}

TEST_F (MapMenusTest, BadMapFilesAreRefusedWithTheReasonAndLeaveTheMapAsItWas)
{
    // Compared after each refused file, so an import that changed the map before finding the fault
    // would show.
    const auto before = maps().entries();
    const auto folder = env.root().getChildFile ("Bad");
    ASSERT_TRUE (folder.createDirectory());
    struct Case
    {
        const char* file;
        std::string content;
        const char* reason;
    };
    // The files fail in turn for a version above the 1 that exports carry, text that is no JSON,
    // JSON of another format, notes that are a list and not an object, and a map written for
    // another kit. Each reason starts with a space because it follows the file name in the notice.
    const Case cases[] = {
        {"newer.hmap", hmapJson ("Newer", {{"kick", "[36]"}}, 4, false, "2"), " needs a newer version"},
        {"prose.hmap", "just some words", " isn't a drum map"},
        {"wrong.json", R"({"format": "other", "notes": {}})", " isn't a drum map"},
        {"notes.json", R"({"format": "halvek-drum-map", "notes": [36]})", " isn't a drum map"},
        {"other.nka", nkaText ("other", {1, 2, 3}), " is for another kit"},
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithText (juce::String (c.content)));
        EXPECT_FALSE (skin::importMapFile (maps(), file)) << c.file;
        EXPECT_EQ (lastNotice(), "Couldn't import the map: " + juce::String (c.file) + c.reason);
        EXPECT_EQ (maps().entries(), before) << c.file;
    }
    // A refused import leaves no file behind either, so no user map is listed.
    EXPECT_TRUE (maps().userMapNames().empty());
}

TEST_F (MapMenusTest, ImportedMapsTakeAFreeLegalNameAndReadNotesLeniently)
{
    const auto folder = env.root().getChildFile ("In");
    ASSERT_TRUE (folder.createDirectory());
    const auto write = [&] (const std::string& name, const std::string& json)
    {
        const auto file = folder.getChildFile (juce::String (name) + ".hmap");
        EXPECT_TRUE (file.replaceWithText (juce::String (json)));
        return file;
    };
    // The slash is dropped from the name. Of the kick's list, "36.0" reads as 36 and 38.7 as 38;
    // -1, "C1" and 128 are passed over, and 40 comes too late because both slots are taken. The
    // trigger this kit lacks is skipped with a notice and does not fail the import.
    ASSERT_TRUE (skin::importMapFile (
        maps(),
        write ("a", hmapJson ("My/Map", {{"kick", R"(["36.0", 38.7, -1, "C1", 128, 40])"}, {"nope", "[50]"}},
                              200))));
    EXPECT_EQ (maps().effectiveName(), "MyMap");
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (36, 38));
    EXPECT_EQ (lastNotice(), "Some map entries were skipped: This kit has no nope");
    // "mymap" differs from the stored "MyMap" only in letter case, which counts as taken, so a 2
    // is added.
    ASSERT_TRUE (skin::importMapFile (maps(), write ("b", hmapJson ("mymap", {{"kick", "[]"}}))));
    EXPECT_EQ (maps().effectiveName(), "mymap 2") << "a name a user map has in any case gets a number";
    EXPECT_EQ (maps().notesOf ("kick").first, -1) << "an empty list leaves the trigger unassigned";
    ASSERT_TRUE (
        skin::importMapFile (maps(), write ("c", hmapJson (std::string (60, 'x'), {{"kick", "[36]"}}))));
    // A long imported name is cut to 44 characters instead of being refused, which is below the 48
    // that a typed name may have.
    EXPECT_EQ (maps().effectiveName(), std::string (44, 'x'));
    // The first file asked for controller 200, which was limited to 127 when the map was stored.
    EXPECT_EQ ((int)juce::JSON::parse (maps().userMapFile ("MyMap"))["hihatCC"], 127);
}

TEST_F (MapMenusTest, UserMapNamesFollowTheNamingRules)
{
    // "Rock" becomes the current map here, which the allowCurrent case below relies on.
    ASSERT_TRUE (skin::saveUserMap (maps(), "Rock"));
    const std::string kitMap = maps().kitMapNames().front();
    struct Case
    {
        std::string name;
        bool allowCurrent;
        std::string problem;
    };
    // An empty problem means the name is accepted. Blanks alone count as no name, 48 characters
    // pass and 49 do not, and taken names are compared without regard to case. With allowCurrent
    // the current map's own name is free to use, so "rock" passes while "Rock" is current.
    const Case cases[] = {
        {"   ", false, "Enter a name"},
        {std::string (48, 'a'), false, ""},
        {std::string (49, 'a'), false, "That name is too long"},
        {"a:b", false, R"(Names can't use \ / : * ? " < > |)"},
        {kitMap, false, "A built-in map has that name. Try another."},
        {"ROCK", false, "\"Rock\" already exists."},
        {"rock", true, ""},
        {"Jazz", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (skin::mapNameProblem (maps(), c.name, c.allowCurrent), c.problem) << c.name;

    // Saving under another letter case replaces the file; renaming moves it and its references.
    ASSERT_TRUE (skin::saveUserMap (maps(), "rock"));
    EXPECT_EQ (maps().userMapNames(), std::vector<std::string>{"rock"});
    // The blanks around the new name are trimmed, and the current map follows the rename.
    ASSERT_TRUE (skin::renameUserMap (processor->surface, " Vazez "));
    EXPECT_EQ (maps().userMapNames(), std::vector<std::string>{"Vazez"});
    EXPECT_EQ (maps().effectiveName(), "Vazez");
    // A rename that changes only the letter case must not be refused as a clash with the map
    // itself.
    ASSERT_TRUE (skin::renameUserMap (processor->surface, "VAZEZ"));
    EXPECT_EQ (maps().userMapNames(), std::vector<std::string>{"VAZEZ"});
}

// On a full disk every save of the map menu keeps the file it would replace byte for byte, tells
// which file could not be written and why, and leaves the edits unsaved.
TEST_F (MapMenusTest, ASaveOnAFullDiskKeepsTheOldFileSaysSoAndLeavesTheEditsUnsaved)
{
    const auto file = editedUserMap();
    const auto before = bytesOf (file);
    // The old file has to be longer than the 16 bytes allowed below, so that a save writing
    // straight over it would visibly cut it short.
    ASSERT_GT (before.getSize(), 64u);
    {
        // The limit holds until the end of this block and so covers the save, which runs inside
        // pick().
        test::FileSizeLimit full (16);
        ASSERT_TRUE (full.isActive());
        // True means that the row was there, enabled and run, not that the save worked.
        ASSERT_TRUE (window->pick ("maps", "Save"));
    }
    EXPECT_EQ (bytesOf (file), before) << "the old map file is whole";
    // The system's reason follows the path, so only the start of the notice is compared.
    EXPECT_TRUE (lastNotice().startsWith ("Couldn't save the drum map: " + file.getFullPathName() + ": "))
        << lastNotice();
    EXPECT_TRUE (maps().differsFromKit()) << "the edits are not marked saved";

    // The disk has room again: the same row saves.
    pauseForTheMenuButton();
    ASSERT_TRUE (window->pick ("maps", "Save"));
    // The new file holds the edited note, so different bytes show that this save went through.
    EXPECT_NE (bytesOf (file), before);
    EXPECT_FALSE (maps().differsFromKit());
}

// The map menu's mark of unsaved changes follows the map changed from outside (the session's text
// set by a preset or the host) at the next tick, and clears once the map is as chosen again.
TEST_F (MapMenusTest, TheMapMenusUnsavedMarkFollowsTheMapChangedFromOutsideAtTheNextTick)
{
    // A second view is needed because the fixture's map menu has no showValue. It shares the
    // processor and therefore the map.
    auto labelled =
        makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
        {"type": "menu", "id": "maps", "image": "tab", "at": [80, 40], "list": "mapPresets", "showValue": true}]}])"));
    auto* button = dynamic_cast<skin::SheetButton*> (byId (*labelled, "maps"));
    ASSERT_NE (button, nullptr);
    // Ticks are given by hand with the current time, so a test decides when the view looks at the
    // map again.
    const auto tick = [&labelled] { labelled->tickAt (juce::Time::getMillisecondCounterHiRes()); };
    // Puts the map back to its chosen state, so the mark starts out clear.
    maps().reapply();
    tick();
    ASSERT_FALSE (button->marked);
    const auto chosen = processor->state_.noteMap.get();
    const auto firstLine = chosen.upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (firstLine.contains ("="));
    // Replaces the first line's value and keeps the rest: a line "a=36" becomes "a=127". The line
    // break is left out of the first part and kept in the second, so it appears once.
    const auto edited = firstLine.upToFirstOccurrenceOf ("=", true, false) + "127" +
                        chosen.fromFirstOccurrenceOf ("\n", true, false);

    // The second round shows that the mark can come back after it has been cleared.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // The text is set on the session state itself, past DrumMapState, as a preset or the host
        // would do it.
        processor->state_.noteMap.set (edited, {});
        tick();
        EXPECT_TRUE (button->marked) << "an edit from outside";
        // A tick without a new change must leave the mark set.
        tick();
        EXPECT_TRUE (button->marked);
        processor->state_.noteMap.set (chosen, {});
        tick();
        EXPECT_FALSE (button->marked) << "the map as chosen again";
    }
}

// The note a notes menu shows and a "map:" term of a skin's expression follow the map changed from
// outside (the session's text set by a preset or the host) at the next tick; at rest the map text
// is not parsed again.
TEST_F (MapMenusTest, NotesShownFollowTheMapChangedFromOutsideAtTheNextTickAndAreNotParsedAgainAtRest)
{
    const int first = maps().notesOf ("kick").first;
    ASSERT_GE (first, 0);
    // Any note but the kick's own will do: 60, or 61 if the kick is already on 60.
    const int other = first == 60 ? 61 : 60;
    auto labelled =
        makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
        {"type": "menu", "id": "kickFirst", "image": "tab", "at": [10, 40], "list": "notes", "bind": "map:kick.0", "showValue": true},
        {"type": "image", "id": "atFirst", "image": "lamp", "at": [80, 40], "visibleWhen": "map:kick.0==)" +
                            std::to_string (first) + R"("}]}])"));
    auto* label = dynamic_cast<skin::SheetButton*> (byId (*labelled, "kickFirst"));
    auto* shownAtFirst = byId (*labelled, "atFirst");
    ASSERT_NE (label, nullptr);
    ASSERT_NE (shownAtFirst, nullptr);
    const auto tick = [&labelled] { labelled->tickAt (juce::Time::getMillisecondCounterHiRes()); };
    // Builds the map text with only the kick's first note changed; the other triggers keep what
    // they have at the time of the call.
    const auto withKickAt = [this] (int note)
    {
        auto entries = maps().entries();
        for (auto& entry : entries)
            if (entry.id == "kick")
                entry.note1 = note;
        return juce::String (writeMapText (entries));
    };
    const auto chosen = processor->state_.noteMap.get();
    // Moves away, back and away again, so the lamp has to be hidden, shown and hidden, and each
    // step is a real change of the text.
    for (const int note : {other, first, other})
    {
        SCOPED_TRACE (note);
        processor->state_.noteMap.set (withKickAt (note), {});
        tick();
        EXPECT_EQ (label->label, skin::noteName (note));
        EXPECT_EQ (shownAtFirst->isVisible(), note == first);
        // Counted after the tick that took in the change, so its parsing is not held against the
        // 30 idle ticks that follow.
        const int parses = maps().entryParses;
        for (int n = 0; n < 30; ++n)
            tick();
        EXPECT_EQ (maps().entryParses, parses) << "the map text is the same";
        EXPECT_EQ (label->label, skin::noteName (note));
    }
    processor->state_.noteMap.set (chosen, {});
}

TEST_F (MapMenusTest, SwitchingAwayWithASaveThatFailsKeepsTheEditedMap)
{
    const auto file = editedUserMap();
    const auto before = bytesOf (file);
    const auto kitMap = maps().kitMapNames().front();
    // The edits are unsaved, so choosing another map opens a question before it switches.
    ASSERT_TRUE (window->pick ("maps", juce::String (kitMap)));
    ASSERT_NE (window->dialogSoon(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Save changes to \"Rock\"?");
    {
        // The save runs when the question is answered, so the limit is set only around the answer.
        test::FileSizeLimit full (16);
        ASSERT_TRUE (window->answer ("Save"));
    }
    window->settle();
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (maps().effectiveName(), "Rock") << "no switch: it would have dropped the edits";
    // Note 60 is the unsaved edit, so it shows that the edited notes were kept and not just the
    // name.
    EXPECT_EQ (maps().notesOf ("kick").second, 60);
    EXPECT_TRUE (lastNotice().startsWith ("Couldn't save the drum map: " + file.getFullPathName() + ": "));
}

TEST_F (MapMenusTest, ReplacingAUserMapOnAFullDiskKeepsItsFile)
{
    ASSERT_TRUE (skin::saveUserMap (maps(), "Rock"));
    const auto file = maps().userMapFile ("Rock");
    const auto before = bytesOf (file);
    const auto kitMap = maps().kitMapNames().front();
    // Goes back to a kit map, so "Rock" is left as a file on disk that is not the current map.
    if (const auto map = maps().kitMap (kitMap))
        maps().apply (*map, kitMap, false);
    ASSERT_TRUE (window->pick ("kickSecond", "Octave 3 (60-71)/C3"));

    ASSERT_TRUE (window->pick ("maps", "Save as user map..."));
    // Two dialogs follow one another here: the first asks for the name, the second whether to
    // replace the map that has it.
    ASSERT_NE (window->dialogSoon(), nullptr);
    window->dialog()->textField->setText ("Rock");
    ASSERT_TRUE (window->answer ("Save"));
    window->settle();
    ASSERT_NE (window->dialogSoon(), nullptr) << "the existing name is asked about";
    {
        // Nothing is written until "Replace" is answered, so the limit is needed only from here.
        test::FileSizeLimit full (16);
        ASSERT_TRUE (window->answer ("Replace"));
    }
    window->settle();
    EXPECT_EQ (bytesOf (file), before) << "the map it was to replace is whole";
    EXPECT_EQ (maps().effectiveName(), kitMap) << "nothing was saved under the new name";
    EXPECT_TRUE (lastNotice().startsWith ("Couldn't save the drum map: " + file.getFullPathName() + ": "));
}

// A save chooser's pick takes the file extension afterwards, so the chooser never saw the file it
// replaces: the view asks, whatever was typed.
TEST_F (MapMenusTest, ExportingOverAnExistingFileAsksFirstAndAFullDiskKeepsIt)
{
    const auto folder = env.root().getChildFile ("Out");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("name.hmap");
    ASSERT_TRUE (existing.replaceWithText ("an older export"));
    // Returns the name without an extension, which makes name.hmap the file to be written.
    view->pickFile = [&] (const skin::SkinView::FileRequest&, std::function<void (const juce::File&)> then)
    { then (folder.getChildFile ("name")); };

    ASSERT_TRUE (window->pick ("maps", "Export Map..."));
    ASSERT_NE (window->dialogSoon(), nullptr) << "the name typed without its extension replaces a file";
    EXPECT_EQ (window->dialog()->title, "Replace \"name.hmap\"?");
    ASSERT_TRUE (window->answer ("Cancel"));
    window->settle();
    EXPECT_EQ (existing.loadFileAsString(), "an older export");

    pauseForTheMenuButton();
    ASSERT_TRUE (window->pick ("maps", "Export Map..."));
    {
        // The existing file is only 15 bytes long, so the limit is set to 4 to stay below it.
        test::FileSizeLimit full (4);
        ASSERT_TRUE (window->answer ("Replace"));
    }
    window->settle();
    EXPECT_EQ (existing.loadFileAsString(), "an older export");
    EXPECT_TRUE (
        lastNotice().startsWith ("Couldn't export the drum map: " + existing.getFullPathName() + ": "));

    pauseForTheMenuButton();
    ASSERT_TRUE (window->pick ("maps", "Export Map..."));
    // The same steps without the limit replace the file, so the refusal before came from the full
    // disk alone.
    ASSERT_TRUE (window->answer ("Replace"));
    EXPECT_EQ (juce::JSON::parse (existing)["format"].toString(), "halvek-drum-map");
}

TEST_F (MapMenusTest, DeletingAUserMapWithoutATrashSaysSoAndKeepsTheMap)
{
    ASSERT_TRUE (skin::saveUserMap (maps(), "Rock"));
    const auto file = maps().userMapFile ("Rock");
    // The test's home has no Trash folder.
    ASSERT_FALSE (juce::File ("~/.local/share/Trash/files").isDirectory());
    ASSERT_TRUE (window->pick ("maps", "Delete..."));
    ASSERT_TRUE (window->answer ("Delete"));
    // Looked up by its title, since the question about deleting was a dialog too.
    auto* told = window->dialogTitled ("Could not move to Trash");
    ASSERT_NE (told, nullptr);
    EXPECT_EQ (told->message, file.getFullPathName() + ": the Trash could not take it");
    // When the move to the Trash fails, the file is not deleted for good instead, and the map
    // stays current.
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (maps().effectiveName(), "Rock");
    EXPECT_TRUE (maps().userMapExists());
}

TEST_F (MapMenusTest, AProToolsExportOnAFullDiskKeepsTheEarlierOneAndNamesIt)
{
    // An export with room on the disk makes the earlier file that the second one must leave whole.
    ASSERT_TRUE (window->pick ("maps", "Export to Pro Tools..."));
    ASSERT_TRUE (window->answer ("OK"));
    window->settle();
    const auto files = skin::noteLabelsFolder().findChildFiles (juce::File::findFiles, false, "*.ptpreset");
    ASSERT_EQ (files.size(), 1);
    const auto before = bytesOf (files[0]);

    pauseForTheMenuButton();
    {
        // The map has not changed, so the second export aims at the same file. It writes as soon
        // as the row is picked, without asking, so the limit is set around the pick.
        test::FileSizeLimit full (16);
        ASSERT_TRUE (window->pick ("maps", "Export to Pro Tools..."));
    }
    auto* told = window->dialogTitled ("Couldn't export to Pro Tools");
    ASSERT_NE (told, nullptr);
    // The full path is expected in the message, followed by the reason, whose wording is left
    // open.
    EXPECT_TRUE (told->message.contains (files[0].getFullPathName() + ": ")) << told->message;
    EXPECT_EQ (bytesOf (files[0]), before);
}
} // namespace
} // namespace halvek::drums::testing
