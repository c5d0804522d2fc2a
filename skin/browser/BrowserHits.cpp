// What lies under the pointer in the groove browser (reveal arrows, favourite stars, the card's
// drag), and the empty state of the grooves column with its links.
#include "skin/browser/FileBrowser.h"

#include "editor/look/TextFit.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
// Hit tests turn a point into a column, then a level, then a row, and answer with an id, or with
// an empty string or -1 for a miss. The empty state is not stored: linkAt builds it afresh from
// the selection, search text and tags, so its index fits the links of another emptyState() call as
// long as none of these has changed in between. The link kinds join the two ends, since emptyState
// gives out 0 for tags, 1 for search and 2 for adding grooves, and runEmptyStateLink turns the
// same numbers into callbacks.
bool FileBrowser::hasRevealArrow (const std::string& id) const
{
    if (!showInFinder || !expandedByDefault (id))
        return false;
    return previewMode ? id == "*" : id != "*";
}

std::string FileBrowser::revealIdAt (juce::Point<int> point) const
{
    if (!hasLibrary() || point.y < 0)
        return {};
    if (levelOfColumn (columnAt (point.x)) != 0 || columnAt (point.x) < 0)
        return {};
    // The arrow takes the right end of the column, one row height plus 6 px: with a column 200
    // wide and rows of 20, hits start at x = 174. mouseDown tests the same limit, so change both
    // together.
    if (point.x < columnWidths[0] - rowHeight - 6)
        return {};
    const int r = rowAt (0, point.y);
    if (r < 0 || r >= static_cast<int> (rows.size()))
        return {};
    const auto& id = rows[static_cast<std::size_t> (r)].id;
    return hasRevealArrow (id) ? id : std::string();
}

std::string FileBrowser::starAt (juce::Point<int> point)
{
    if (!previewMode || !hasLibrary() || !isFavourite)
        return {};
    if (levelOfColumn (columnAt (point.x)) != 1 || point.y < topOf (1))
        return {};
    const int left = columnWidths[0] + 12;
    if (point.x < left || point.x >= left + rowHeight)
        return {};
    const int r = rowAt (1, point.y);
    const auto entries = foldersAt (1);
    if (r < 0 || r >= static_cast<int> (entries.size()))
        return {};
    // The entry's id is relative to the level, so the prefix is put back to get the full groove
    // id.
    return prefixOf (1) + entries[static_cast<std::size_t> (r)].id;
}

// The card can be dragged while it stands for a groove, not a folder. The selected groove goes
// before the current one, and it must have notes and still be in kitGrooves.
std::string FileBrowser::previewDragId() const
{
    if (!cardFolder.empty())
        return {};
    const auto candidate = selectedGroove.empty() ? currentGroove : selectedGroove;
    if (candidate.empty() || !clipOf || clipOf (candidate).notes.empty())
        return {};
    if (std::find (kitGrooves.begin(), kitGrooves.end(), candidate) == kitGrooves.end())
        return {};
    return candidate;
}

juce::String FileBrowser::folderLabel (const std::string& id) const
{
    if (id == "/")
        return juce::String::fromUTF8 (libraryFolder.c_str());
    if (id == "*")
        return "Grooves";
    const auto slash = id.rfind ('/');
    return juce::String::fromUTF8 ((slash == std::string::npos ? id : id.substr (slash + 1)).c_str());
}

FileBrowser::EmptyState FileBrowser::emptyState()
{
    EmptyState state;
    // A state without lines means there is nothing to show: emptyStateLayout then makes no
    // rectangles and linkAt gives -1.
    if (!previewMode || !hasLibrary() || kitGroovesFolder.empty() || selectionPath[0].empty() ||
        !foldersAt (1).empty())
        return state;
    if (searchText.isNotEmpty() || !selectedTags.empty())
    {
        state.lines.add ("No matches");
        // The tags are left out of this query, so the link appears when clearing them would bring
        // grooves back under the present search.
        if (!selectedTags.empty() && !groovesIn (selectionPath[0], false).empty())
            state.links.push_back ({0, "Clear Tags"});
        if (searchText.isNotEmpty())
            state.links.push_back ({1, "Clear Search"});
        return state;
    }
    state.lines.add ("No grooves in " + folderLabel (selectionPath[0]));
    if (addGrooves && rootOf (selectionPath[0]) == userRootName)
        state.links.push_back ({2, "Add Grooves..."});
    return state;
}

FileBrowser::EmptyStateLayout FileBrowser::emptyStateLayout (const EmptyState& state) const
{
    EmptyStateLayout layout;
    if (state.lines.isEmpty() || columnWidths.size() < 2)
        return layout;
    const int x0 = columnWidths[0];
    const int w = columnWidths[1];
    const int h = rowHeight;
    const int t = hasLibrary() && previewMode ? headerHeight : 0;
    const int y0 = t + (getHeight() - t) / 3 - h;
    for (int i = 0; i < state.lines.size(); ++i)
        layout.lineRects.push_back ({x0 + 8, y0 + i * h, w - 16, h});
    const auto measure = [this] (const juce::String& text)
    { return static_cast<int> (std::ceil (halvek::textWidth (text, font))); };
    const int separator = measure ("  \xc2\xb7  ");
    std::vector<int> widths;
    int m = 0;
    for (const auto& link : state.links)
    {
        widths.push_back (measure (link.text));
        m += widths.back();
    }
    if (widths.size() > 1)
        m += separator * static_cast<int> (widths.size() - 1);
    const int e = (w - m) / 2;
    // Links are centred unless the margin gets below 9 px. With w = 200 and m = 120 they start 40
    // px in; with m = 190 the margin would be 5, so they start 8 px in.
    int x = e < 9 ? x0 + 8 : x0 + e;
    const int y = y0 + state.lines.size() * h + h / 2;
    for (std::size_t k = 0; k < widths.size(); ++k)
    {
        if (k > 0)
            x += separator;
        layout.linkRects.push_back ({x, y, widths[k], h});
        x += widths[k];
    }
    return layout;
}

int FileBrowser::linkAt (juce::Point<int> point)
{
    const auto layout = emptyStateLayout (emptyState());
    for (std::size_t i = 0; i < layout.linkRects.size(); ++i)
        if (layout.linkRects[i].contains (point))
            return static_cast<int> (i);
    return -1;
}

void FileBrowser::runEmptyStateLink (int kind)
{
    // The hover goes first, because the callback may make the links vanish without the pointer
    // moving.
    if (hoverLink != -1)
    {
        hoverLink = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
    if (kind == 2 && addGrooves)
        addGrooves();
    else if (kind == 1 && clearSearch)
        clearSearch();
    else if (kind == 0 && clearTags)
        clearTags();
}
} // namespace halvek::drums::skin
