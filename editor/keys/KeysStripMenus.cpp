// The strip's two menus: the assign menu of a key (remove it from pieces, or make it a piece's
// first or second note) and the drum-map menu (the kit's maps, then the user's saved maps).
#include "editor/keys/KeysStrip.h"

#include "editor/menu/Menu.h"
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
namespace
{
// Builds two popup menus from the processor's drum maps and turns a choice into a change to those
// maps. The assign menu's items carry integers: each is an index into a shared list of edits, and
// the chosen index runs its edit. The map menu's items carry their own actions, which go through
// runCommand. Both menus read the pieces or map names afresh on each call, so they show the state
// at the moment of opening.
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace

void KeysStrip::showAssignMenu (int note)
{
    auto& maps = processor.surface.drumMaps;
    const auto rows = processor.surface.pieceRows();
    // Items carry the index of their edit, so that folders holding a ticked item show ticked.
    auto edits = std::make_shared<std::vector<std::function<void()>>>();
    // Appends an edit and returns its index, so the items get 0, 1, 2 and so on in the order they
    // are added. The id is copied because the rows end with this call, while maps is held by
    // reference and must outlive the menu.
    const auto edit = [&edits, &maps] (const std::string& id, int slot, int to)
    {
        edits->push_back ([&maps, id, slot, to] { maps.assign (id, slot, to); });
        return (int)edits->size() - 1;
    };
    Menu<int> menu;
    menu.atMousePosition = true; // no re-open guard: each right-click opens it
    menu.tickFolders = true;
    const auto& label = labels[(std::size_t)note];
    menu.addHeading (keyText (note) + (label.empty() ? juce::String() : dot + juce::String (label)));
    // A piece with this note in both slots gets two remove items, one for each slot. The target -1
    // stands for no note.
    for (const auto& row : rows)
        for (const int slot : {0, 1})
            if ((slot == 0 ? row.note1 : row.note2) == note)
                menu.add ("Remove from " + juce::String (row.triggerName), edit (row.triggerId, slot, -1));
    menu.addSeparator();
    const NotesOf notesOf = [&maps] (const std::string& id) { return maps.notesOf (id); };
    for (const auto& group : groupPieceRows (processor.surface.pieceList(), rows, notesOf))
    {
        auto& groupMenu = menu.addFolder (juce::String (group.title));
        for (const auto& item : group.items)
        {
            auto& rowMenu = groupMenu.addFolder (juce::String (item.triggerName));
            for (const int slot : {0, 1})
            {
                const int current = slot == 0 ? item.note1 : item.note2;
                rowMenu.add ("Note " + juce::String (slot + 1) + ": " + keyText (current),
                             edit (item.triggerId, slot, note), current == note);
            }
        }
    }
    // The copied shared pointer keeps the edits alive as long as the callback, even after this
    // function has returned.
    menu.show (&keyboard, [edits] (const int& index) { (*edits)[(std::size_t)index](); });
}

void KeysStrip::showMapMenu()
{
    auto& maps = processor.surface.drumMaps;
    const auto current = maps.effectiveName();
    const bool user = maps.userMapExists();
    Menu<int> menu;
    int items = 0;
    for (const auto& name : maps.kitMapNames())
    {
        // Only the shown text differs for GM; the tick and the action use the raw name. Kit maps
        // are ticked only while no user map exists, so a user map with the same name ticks its own
        // item alone.
        menu.addAction (name == "GM" ? juce::String ("General MIDI") : juce::String (name),
                        [&maps, name]
                        {
                            maps.runCommand (
                                [&maps, name]
                                {
                                    // The map is looked up when the command runs, so a name that
                                    // no longer yields a map changes nothing.
                                    if (const auto map = maps.kitMap (name))
                                        maps.apply (*map, name, false);
                                });
                        },
                        true, !user && name == current);
        ++items;
    }
    const auto names = maps.userMapNames();
    if (!names.empty())
    {
        menu.addHeading ("User maps");
        for (const auto& name : names)
        {
            menu.addAction (juce::String (name),
                            [&maps, name] { maps.runCommand ([&maps, name] { maps.loadUserMap (name); }); }, true,
                            user && name == current);
            ++items;
        }
    }
    // The count covers both lists, so this disabled item appears only when there are neither kit
    // maps nor user maps.
    if (items == 0)
        menu.addAction ("No kit loaded", [] {}, false);
    menu.show (&mapChoice, {});
}
} // namespace halvek::drums
