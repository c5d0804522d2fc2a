// The groove browser's popup menus: the row menu (reinstall, remove, source map) and the source
// map choices of a library groove or folder. Every action holds copies of what it calls.
#include "skin/browser/FileBrowser.h"

namespace halvek::drums::skin
{
namespace
{
// A menu starts from the id under the pointer, which comes from the stored rows in the library
// column and from prefix plus entry in the others. Each item is added when its callback is set and
// the id qualifies, so a menu can end up empty, which mouseDown checks before showing it. The
// source map choices are built apart from the row menu, because the map button opens them
// directly. Items run after the builder has returned, when rows or selection may have changed, so
// they capture the id by value.
bool hasPrefix (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

std::string FileBrowser::libraryIdAt (juce::Point<int> point) const
{
    if (!hasLibrary() || point.y < 0)
        return {};
    const int column = columnAt (point.x);
    if (column < 0 || levelOfColumn (column) != 0)
        return {};
    const int r = rowAt (0, point.y);
    if (r < 0 || r >= static_cast<int> (rows.size()))
        return {};
    return rows[static_cast<std::size_t> (r)].id;
}

std::string FileBrowser::idAt (juce::Point<int> point)
{
    const int level = levelOfColumn (columnAt (point.x));
    if (level < 0 || point.y < 0)
        return {};
    if (level == 0 && hasLibrary())
        return libraryIdAt (point);
    const auto entries = foldersAt (level);
    const int r = rowAt (level, point.y);
    if (r < 0 || r >= static_cast<int> (entries.size()))
        return {};
    const auto& entry = entries[static_cast<std::size_t> (r)];
    // Folder entries have an empty id, so their name completes the path.
    return prefixOf (level) + (entry.isFolder ? entry.name : entry.id);
}

// The match is exact: a folder inside a linked folder gives nothing, just the linked folder
// itself.
std::string FileBrowser::linkedIdAt (juce::Point<int> point)
{
    auto id = idAt (point);
    return linkedFolders.contains (id) ? id : std::string();
}

juce::PopupMenu FileBrowser::menuAt (juce::Point<int> point)
{
    juce::PopupMenu menu;
    if (reinstallGrooves && libraryIdAt (point) == "/")
        menu.addItem ("Reinstall " + juce::String::fromUTF8 (libraryFolder.c_str()),
                      [call = reinstallGrooves] { call(); });
    if (unlinkFolder)
        if (const auto linked = linkedIdAt (point); !linked.empty())
            menu.addItem ("Remove...", [call = unlinkFolder, linked] { call (linked); });
    const auto id = idAt (point);
    // The slash in the prefix keeps the user root itself from being removable, while everything
    // below it qualifies unless it is listed as missing.
    if (trashItem && hasPrefix (id, userRootName + "/") && !missingFolders.contains (id))
        menu.addItem ("Remove...", [call = trashItem, id] { call (id); });
    if (setSourceMap && mapChoices && canSetSourceMap (id))
        menu.addSubMenu ("Source Map", sourceMapMenu (id));
    return menu;
}

juce::PopupMenu FileBrowser::sourceMapMenu (const std::string& id) const
{
    juce::PopupMenu menu;
    // Offered when the item has an entry of its own to drop, which the empty map id below stands
    // for. The two roots are left out.
    if (id != userRootName && id != linkedRootName && sourceMapEntryOf && !sourceMapEntryOf (id).empty())
    {
        menu.addItem ("Same as Folder",
                      [call = setSourceMap, id]
                      {
                          if (call)
                              call (id, {});
                      });
        menu.addSeparator();
    }
    if (!mapChoices)
        return menu;
    const auto current = sourceMapOf ? sourceMapOf (id) : std::string();
    for (const auto& [mapId, label] : mapChoices())
    {
        // With no map known for the id, "GM" gets the tick.
        const bool ticked = mapId == current || (current.empty() && mapId == "GM");
        menu.addItem (juce::String::fromUTF8 (label.c_str()), true, ticked,
                      [call = setSourceMap, id, map = mapId]
                      {
                          if (call)
                              call (id, map);
                      });
    }
    return menu;
}
} // namespace halvek::drums::skin
