// The groove browser component: construction, the owner's setters and the geometry of columns,
// rows, scroll thumbs, zones and the preview panel, all computed from the current bounds.
#include "skin/browser/FileBrowser.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace halvek::drums::skin
{
namespace
{
bool beginsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

// The row height is kept at 1 or more because visibleRows and rowAt divide by it.
FileBrowser::FileBrowser (std::vector<int> widths, int rows_, juce::Font f, juce::Colour text,
                          juce::Colour accent)
    : columnWidths (std::move (widths)), rowHeight (std::max (1, rows_)), font (std::move (f)),
      textColour (text), accentColour (accent)
{
    setWantsKeyboardFocus (true);
}

FileBrowser::~FileBrowser() = default;

//==================================================================================================
// Owner setters.

void FileBrowser::setLibrary (const std::string& folder, const std::string& userRoot,
                              const std::string& linkedRoot)
{
    // Only the strings are stored here. The rows list is rebuilt by the later setters that call
    // libraryRows(), so call this before them.
    libraryFolder = folder;
    userRootName = userRoot;
    linkedRootName = linkedRoot;
}

void FileBrowser::setPreviewMode (bool on)
{
    if (on == previewMode)
        return;
    previewMode = on;
    if (on && columnWidths.size() > 2)
    {
        // The third and later columns fold into the second column and the preview panel while the
        // total width stays the same. Widths {200, 180, 150, 150} give rest 300, so the columns
        // become {200, 230} and the panel gets 250. Subtracting rest / 6, not taking five sixths,
        // loses no pixel to rounding.
        const int rest = std::accumulate (columnWidths.begin() + 2, columnWidths.end(), 0);
        columnWidths = {columnWidths[0], columnWidths[1] + rest / 6};
        previewWidth = rest - rest / 6;
    }
    rows = libraryRows();
    repaint();
}

void FileBrowser::setTags (const std::set<std::string>& tags)
{
    if (tags == selectedTags)
        return;
    selectedTags = tags;
    rows = libraryRows();
    // Other tags can shorten a list, so an offset that was valid before could now point past its
    // end.
    clampScrollOffsets();
    repaint();
}

// Pulls each level's offset back into 0..maxScroll. The upper bound is never negative, which
// std::clamp needs.
void FileBrowser::clampScrollOffsets()
{
    for (int level = 0; level < maxLevels; ++level)
    {
        auto& offset = scrollOffsets[static_cast<std::size_t> (level)];
        offset = std::clamp (offset, 0, maxScroll (level));
    }
}

void FileBrowser::setFavouritesLabel (const std::string& label)
{
    favouritesLabel = label;
    rows = libraryRows();
    repaint();
}

void FileBrowser::setRecentLabel (const std::string& label)
{
    recentLabel = label;
    rows = libraryRows();
    repaint();
}

void FileBrowser::setCanAddGrooves (bool on)
{
    if (on == canAddGrooves)
        return;
    canAddGrooves = on;
    rows = libraryRows();
    repaint();
}

void FileBrowser::setLinkedFolders (const std::set<std::string>& linked, const std::set<std::string>& missing)
{
    if (linked == linkedFolders && missing == missingFolders)
        return;
    linkedFolders = linked;
    missingFolders = missing;
    repaint();
}

// Only parks the state. It takes effect when a later setKitGrooves call switches to the folder
// named in it, so it must come before that call.
void FileBrowser::restoreView (const BrowserViewState& state)
{
    pendingView = state;
    pendingViewSet = true;
}

// Both vectors come from the fixed arrays and so hold maxLevels entries, the size setKitGrooves
// demands before it takes a stored view back.
BrowserViewState FileBrowser::viewState() const
{
    return {kitGroovesFolder, std::vector<std::string> (selectionPath.begin(), selectionPath.end()),
            std::vector<int> (scrollOffsets.begin(), scrollOffsets.end())};
}

void FileBrowser::setSearchText (const juce::String& text)
{
    if (text == searchText)
        return;
    searchText = text;
    scrollOffsets[1] = 0;
    repaint();
}

// Takes over a new groove list, then settles the selection in steps: reset or restore it on a
// folder change, move it to the current groove, fall back to a default if it is still empty, and
// last fit the horizontal scroll. The later steps read what the earlier ones stored, so their
// order matters.
void FileBrowser::setKitGrooves (const std::string& folder, const std::vector<std::string>& grooves,
                                 const std::string& current)
{
    // The whole list is compared, not only its length: a groove renamed on disk keeps the count.
    if (folder == kitGroovesFolder && current == currentGroove && grooves == kitGrooves)
        return;
    kitGrooves = grooves;
    // True when the existing or stored selection must stand: a pending view was applied, or the
    // folder and the current groove are both unchanged and only the list differs. It stops the
    // code below from jumping to the current groove.
    bool restored = false;
    if (folder != kitGroovesFolder)
    {
        kitGroovesFolder = folder;
        selectionPath.fill ({});
        scrollOffsets.fill (0);
        // A stored view with any other number of levels is ignored, since the copies below fill
        // fixed arrays of maxLevels entries.
        if (pendingViewSet && pendingView.kitGroovesFolder == folder &&
            pendingView.selectionPath.size() == maxLevels && pendingView.scrollOffsets.size() == maxLevels)
        {
            std::copy (pendingView.selectionPath.begin(), pendingView.selectionPath.end(),
                       selectionPath.begin());
            std::copy (pendingView.scrollOffsets.begin(), pendingView.scrollOffsets.end(),
                       scrollOffsets.begin());
            restored = true;
        }
    }
    else
        restored = current == currentGroove;
    if (current != currentGroove)
    {
        cardFolder.clear();
        openFolder.clear();
        selectedGroove = current;
    }
    currentGroove = current;
    rows = libraryRows();

    const bool previewLibrary = previewMode && hasLibrary();
    if (!restored && !current.empty())
    {
        if (previewLibrary)
        {
            // A selected folder that already holds the groove is left alone, so the user's wider
            // or virtual choice survives.
            if (selectionPath[0].empty() || !inFolder (selectionPath[0], current))
            {
                const auto slash = current.rfind ('/');
                // The groove's folder, or "/" for a groove without one: "Rock/Fast/a.mid" gives
                // "Rock/Fast".
                const auto f = slash == std::string::npos ? std::string ("/") : current.substr (0, slash);
                // Opens each ancestor but not the folder itself: for "Rock/Fast/Intro" the ids
                // "Rock" and "Rock/Fast" are expanded. An id must also leave collapsedIds, so that
                // the two sets do not contradict each other.
                for (std::size_t at = f.find ('/'); at != std::string::npos; at = f.find ('/', at + 1))
                {
                    collapsedIds.erase (f.substr (0, at));
                    expandedIds.insert (f.substr (0, at));
                }
                collapsedIds.erase (rootOf (f));
                collapsedIds.erase ("*");
                selectionPath[0] = f;
                rows = libraryRows();
            }
        }
        else if (!hasLibrary())
        {
            juce::StringArray parts;
            parts.addTokens (juce::String::fromUTF8 (current.c_str()), "/", "");
            // The last token is the groove's file name and is left out: "Rock/Fast/a.mid" sets
            // level 0 to "Rock" and level 1 to "Fast". Without a library, the path holds plain
            // folder names, one per level.
            for (int i = 0; i + 1 < parts.size() && i < maxLevels; ++i)
                selectionPath[static_cast<std::size_t> (i)] = parts[i].toStdString();
        }
    }
    if (previewLibrary)
    {
        // With a preview panel the library row alone decides what is listed, so the deeper levels
        // are cleared and an empty choice becomes "*".
        if (selectionPath[0].empty())
            selectionPath[0].assign (1, '*');
        for (std::size_t i = 1; i < maxLevels; ++i)
            selectionPath[i].clear();
    }
    else if (selectionPath[0].empty())
    {
        if (hasLibrary())
        {
            const auto first =
                std::find_if (rows.begin(), rows.end(), [] (const LibraryRow& r) { return r.depth == 1; });
            if (first != rows.end())
                selectionPath[0] = first->id;
        }
        else
        {
            const auto entries = foldersAt (0);
            const auto first = std::find_if (entries.begin(), entries.end(),
                                             [] (const FolderEntry& e) { return e.isFolder; });
            if (first != entries.end())
                selectionPath[0] = first->name;
        }
    }
    // The number of levels that do not fit. At depth 5 with 3 columns it is 2, and a fresh
    // selection starts there to show the deepest levels. A kept selection keeps its position,
    // capped at the same value.
    const int excess = std::max (0, folderDepth() - columnCount());
    if (!restored)
        firstLevel = excess;
    firstLevel = std::min (firstLevel, excess);
    repaint();
}

// The rectangle starts at 0, 0 and carries only a size; the first value says how far right it
// belongs.
std::pair<int, juce::Rectangle<int>> FileBrowser::folderArea() const
{
    if (!previewMode || !hasLibrary() || previewWidth <= 0)
        return {0, {}};
    return {columnsWidth(), {0, 0, previewWidth, getHeight()}};
}

//==================================================================================================
// Geometry.

int FileBrowser::columnsWidth() const
{
    return std::accumulate (columnWidths.begin(), columnWidths.end(), 0);
}

// A boundary belongs to the column on its right: with widths {100, 50}, x 99 is column 0, x 100 is
// column 1 and x 150 is outside.
int FileBrowser::columnAt (int x) const
{
    if (x < 0)
        return -1;
    int left = 0;
    for (int i = 0; i < columnCount(); ++i)
    {
        left += columnWidths[static_cast<std::size_t> (i)];
        if (x < left)
            return i;
    }
    return -1;
}

// With a library, column 0 is pinned to level 0 and only the others scroll: at firstLevel 2,
// column 1 shows level 3. Without one, every column shifts by firstLevel.
int FileBrowser::levelOfColumn (int column) const
{
    if (column < 0 || column >= columnCount())
        return -1;
    if (hasLibrary() && column == 0)
        return 0;
    return column + firstLevel;
}

int FileBrowser::columnOfLevel (int level) const
{
    if (level < 0)
        return -1;
    if (hasLibrary())
    {
        if (level == 0)
            return columnCount() > 0 ? 0 : -1;
        // Column 0 belongs to the library, so a level that would land there is scrolled out of
        // view: at firstLevel 2, level 2 gives 0 and is hidden, while level 3 gives column 1.
        const int c = level - firstLevel;
        return c >= 1 && c < columnCount() ? c : -1;
    }
    const int c = level - firstLevel;
    return c >= 0 && c < columnCount() ? c : -1;
}

int FileBrowser::columnX (int column) const
{
    int x = 0;
    for (int i = 0; i < column && i < columnCount(); ++i)
        x += columnWidths[static_cast<std::size_t> (i)];
    return x;
}

int FileBrowser::topOf (int level) const
{
    if (!hasLibrary())
        return 0;
    if (level == 0 || (previewMode && level == 1))
        return headerHeight;
    return 0;
}

// Counts whole rows only, and at least one even before the component has a size. Height 210 under
// a header of 24 with rows of 20 gives 9.
int FileBrowser::visibleRows (int level) const
{
    return std::max (1, (getHeight() - topOf (level)) / rowHeight);
}

// Offsets count rows, not pixels: y 65 under a header of 24, with rows of 20 and offset 3, gives 2
// + 3 = 5. The result is not checked against the list's length, so callers must do that.
int FileBrowser::rowAt (int level, int y) const
{
    if (level < 0 || level >= maxLevels || y < topOf (level))
        return -1;
    return (y - topOf (level)) / rowHeight + scrollOffsets[static_cast<std::size_t> (level)];
}

// Builds the level's list through foldersAt just to count it, and maxScroll, hasScrollbar,
// canScrollDown and thumbRect all go through here.
int FileBrowser::entryCount (int level)
{
    return static_cast<int> (foldersAt (level).size());
}

int FileBrowser::maxScroll (int level)
{
    return std::max (0, entryCount (level) - visibleRows (level));
}

bool FileBrowser::hasScrollbar (int level)
{
    return visibleRows (level) < entryCount (level);
}

bool FileBrowser::canScrollDown (int level)
{
    return scrollOffsets[static_cast<std::size_t> (level)] + visibleRows (level) < entryCount (level);
}

int FileBrowser::libraryContentWidth() const
{
    int widest = 0;
    for (const auto& row : rows)
    {
        const int k = missingFolders.contains (row.id) ? 2 : 1;
        // With rows of 20, a label 71.3 wide at depth 2 needs 72 + 40 + 36 + 32 = 180 pixels; a
        // missing folder reserves one more row height, 200 in all.
        const int w = static_cast<int> (
                          std::ceil (font.getStringWidthFloat (juce::String::fromUTF8 (row.label.c_str())))) +
                      (k + 1) * rowHeight + row.depth * 18 + 32;
        widest = std::max (widest, w);
    }
    return widest;
}

int FileBrowser::libraryOverflow() const
{
    if (columnWidths.empty())
        return 0;
    return std::max (0, libraryContentWidth() - columnWidths[0]);
}

int FileBrowser::maxFirstLevel()
{
    return std::max (0, folderDepth() - columnCount());
}

juce::Rectangle<int> FileBrowser::thumbRect (int level)
{
    const int column = columnOfLevel (level);
    if (column < 0)
        return {};
    const int x0 = columnX (column);
    const int w = columnWidths[static_cast<std::size_t> (column)];
    const int trackTop = topOf (level) + 2;
    const int t = getHeight() - topOf (level) - 4;
    const int n = std::max (1, entryCount (level));
    const int v = visibleRows (level);
    // With a track of 200, 40 entries and 10 visible, the thumb is 50 high. Offset 15 of at most
    // 30 puts it 75 below the track's top. The v < n test below also prevents a division by zero
    // when everything fits.
    const int h = std::max (16, v * t / n);
    const int y =
        trackTop + (v < n ? (t - h) * scrollOffsets[static_cast<std::size_t> (level)] / (n - v) : 0);
    return {x0 + w - 6, y, 4, h};
}

juce::Rectangle<int> FileBrowser::topFadeZone (int level) const
{
    const int column = columnOfLevel (level);
    if (column < 0)
        return {};
    const int w = columnWidths[static_cast<std::size_t> (column)];
    // Every column but the last leaves its rightmost pixel out of the zone.
    return {columnX (column), topOf (level), column == columnCount() - 1 ? w : w - 1, rowHeight};
}

juce::Rectangle<int> FileBrowser::bottomFadeZone (int level) const
{
    const auto top = topFadeZone (level);
    return top.isEmpty() ? top : top.withY (getHeight() - rowHeight);
}

juce::Rectangle<int> FileBrowser::libraryThumb() const
{
    if (!hasLibrary() || columnWidths.empty() || libraryContentWidth() <= columnWidths[0])
        return {};
    const int w0 = columnWidths[0];
    const int over = libraryOverflow();
    // A column 200 wide with content 300 wide gives a thumb of 40000 / 300 = 133. At scroll 50 of
    // 100 it sits at 67 * 50 / 100 = 33. The scroll is capped at the overflow, so the thumb stays
    // inside the column even after the rows have become narrower.
    const int tw = std::max (24, w0 * w0 / std::max (1, over + w0));
    const int x = over > 0 ? (w0 - tw) * std::min (over, libraryScroll) / over : 0;
    return {x, getHeight() - 6, tw, 4};
}

juce::Rectangle<int> FileBrowser::stripThumb()
{
    const int n = columnCount();
    const int depth = folderDepth();
    if (depth <= n)
        return {};
    const bool pinned = hasLibrary();
    // The pinned library column does not scroll, so the strip begins at its right edge and counts
    // only the other columns.
    const int b = pinned && n > 0 ? columnWidths[0] : 0;
    const int span = std::min (columnsWidth(), getWidth()) - b;
    const int extra = depth - n;
    const int shown = n - (pinned ? 1 : 0);
    // For 3 columns, depth 5, a library 200 wide and a total of 600, the span is 400 and the thumb
    // 2 * 400 / 4 = 200. At firstLevel 1 of 2 it starts at 200 + 100 = 300. The early return above
    // keeps extra over zero for the division.
    const int tw = std::max (24, shown * span / std::max (1, shown + extra));
    return {b + (span - tw) * firstLevel / extra, getHeight() - 6, tw, 4};
}

juce::Rectangle<int> FileBrowser::leftArrowZone()
{
    const int b = hasLibrary() && !columnWidths.empty() ? columnWidths[0] : 0;
    return {b, 0, rowHeight + rowHeight / 2, getHeight()};
}

juce::Rectangle<int> FileBrowser::rightArrowZone()
{
    const int w = rowHeight + rowHeight / 2;
    return {std::min (columnsWidth(), getWidth()) - w, 0, w, getHeight()};
}

bool FileBrowser::leftArrowLive()
{
    return folderDepth() > columnCount() && firstLevel > 0;
}

bool FileBrowser::rightArrowLive()
{
    return folderDepth() > columnCount() && firstLevel < maxFirstLevel();
}

juce::Rectangle<int> FileBrowser::contentBox() const
{
    if (!previewMode || !hasLibrary() || previewWidth <= 0 || getHeight() <= 0)
        return {};
    // The panel's area below the header, inset by 14 on each side, hence the 28 taken from width
    // and height.
    return {columnsWidth() + 14, headerHeight + 14, std::max (0, previewWidth - 28),
            std::max (0, getHeight() - headerHeight - 28)};
}

juce::Rectangle<int> FileBrowser::folderCardRect() const
{
    const auto box = contentBox();
    if (box.isEmpty() || cardFolder.empty())
        return {};
    return box.withHeight (static_cast<int> (2.6 * rowHeight));
}

// Gives an empty rectangle while a folder card is up, so at most one of the two cards has an area.
// The clip is fetched through clipOf on each call.
juce::Rectangle<int> FileBrowser::grooveCardRect() const
{
    const auto box = contentBox();
    if (box.isEmpty() || !cardFolder.empty())
        return {};
    const auto id = selectedGroove.empty() ? currentGroove : selectedGroove;
    const auto clip = (clipOf && !id.empty()) ? clipOf (id) : GrooveClip();
    // Without notes the box keeps its position and width but has no height, which also makes
    // sourceMapButtonRect return nothing.
    if (clip.notes.empty())
        return box.withHeight (0);
    // Nine pixels per lane, at least 60, plus one row: with rows of 20, 5 lanes give 80 and 10
    // lanes give 110, limited to the box.
    return box.withHeight (std::min (std::max (9 * clip.lanes, 60) + rowHeight, box.getHeight()));
}

juce::Rectangle<int> FileBrowser::cardRect() const
{
    return cardFolder.empty() ? grooveCardRect() : folderCardRect();
}

juce::Rectangle<int> FileBrowser::sourceMapButtonRect() const
{
    const auto card = cardRect();
    if (card.getWidth() <= 0 || card.getHeight() <= 0 || !mapChoices)
        return {};
    return {card.getX(), card.getBottom() + 8, card.getWidth(), static_cast<int> (1.2 * rowHeight)};
}

// A folder card wins over the selected groove, and that over the current one. The result is empty
// when none is set.
std::string FileBrowser::previewId() const
{
    if (!cardFolder.empty())
        return cardFolder;
    return selectedGroove.empty() ? currentGroove : selectedGroove;
}

bool FileBrowser::wrongMapWarning() const
{
    const auto id = previewId();
    return cardFolder.empty() && handTagsOf && !id.empty() && handTagsOf (id).wrongMap;
}

//==================================================================================================
// Current-groove marks.

std::string FileBrowser::currentNameAt (int level)
{
    // For "Rock/Fast/a.mid", the prefix "Rock/Fast/" leaves "a.mid", which is returned. The prefix
    // "Rock/" leaves "Fast/a.mid", which lies deeper and gives an empty name.
    const auto prefix = prefixOf (level);
    if (currentGroove.empty() || !beginsWith (currentGroove, prefix))
        return {};
    const auto rest = currentGroove.substr (prefix.size());
    if (rest.find ('/') == std::string::npos)
        return rest;
    // In preview mode level 1 can match a groove from a subfolder, so the remaining path is
    // returned whole, slashes included.
    if (previewMode && hasLibrary() && level == 1 && matchesGroove (currentGroove, selectionPath[0]))
        return rest;
    return {};
}

bool FileBrowser::folderContainsCurrent (const std::string& path) const
{
    // The added slash stops "Rock" from matching a groove in "Rock2".
    return !currentGroove.empty() && beginsWith (currentGroove, path + "/");
}

bool FileBrowser::isOnCurrentPath (int level, const FolderEntry& entry, const std::string& name) const
{
    if (entry.isFolder)
        return folderContainsCurrent (prefixOf (level) + entry.name);
    // An empty name, which currentNameAt returns when there is no match, must not mark any entry.
    return !name.empty() && entry.id == name;
}

bool FileBrowser::containsCurrent (const LibraryRow& row)
{
    if (row.isAction)
        return false;
    if (row.id == "*")
        return !currentGroove.empty();
    if (isVirtualFolder (row.id))
        return false;
    // The "/" row needs inFolder, because folderContainsCurrent would look for ids that begin with
    // "//".
    if (row.id == "/")
        return !currentGroove.empty() && inFolder ("/", currentGroove);
    return folderContainsCurrent (row.id);
}
} // namespace halvek::drums::skin
