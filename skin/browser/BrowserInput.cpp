// The groove browser's input: pointer presses, drags and hovers, the wheel, the keyboard, files
// dragged in from the desktop, grooves dragged out, and tooltips.
#include "skin/browser/FileBrowser.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Nearest integer, halves to even.
int roundEven (double value)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (value));
}
} // namespace

// When showMenu is set it takes over the whole display of the menu, and the area is not used.
void FileBrowser::showPopup (juce::PopupMenu menu, juce::Rectangle<int> area)
{
    if (showMenu)
        showMenu (std::move (menu), *this);
    else
        // Under the area the menu belongs to (a button, or the point a right click chose), not under
        // the whole browser.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
            localAreaToGlobal (area)));
}

// Each hover state is compared with the last one, so a move that changes nothing costs no repaint.
void FileBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (auto id = revealIdAt (p); id != hoverId)
    {
        hoverId = std::move (id);
        repaint();
    }
    const int link = linkAt (p);
    if (link != hoverLink)
    {
        hoverLink = link;
        setMouseCursor (link >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
    // This runs on each move away from the links and so decides the cursor after a link is left,
    // replacing the normal cursor set just above.
    if (link < 0)
    {
        const bool drag = dragGrooveOut && grooveCardRect().contains (p) && !previewDragId().empty();
        setMouseCursor (drag ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
    const auto button = sourceMapButtonRect();
    const bool hover = setSourceMap && canSetSourceMap (previewId()) && button.contains (p);
    if (hover != sourceMapHover)
    {
        sourceMapHover = hover;
        repaint (button.expanded (2));
    }
}

void FileBrowser::mouseExit (const juce::MouseEvent&)
{
    if (!hoverId.empty())
    {
        hoverId.clear();
        repaint();
    }
    if (hoverLink != -1)
    {
        hoverLink = -1;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (sourceMapHover)
    {
        sourceMapHover = false;
        repaint (sourceMapButtonRect().expanded (2));
    }
}

// The tests run in order of priority and the first hit ends the press: menu, source map button,
// star, links, thumbs, strip arrows, scrollbar, fade zones, reveal arrow, and last the cell
// itself. Moving a test changes which one wins where their areas overlap.
void FileBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Kept for mouseDrag, which needs the place where the press began to find the groove being
    // dragged.
    pressPoint = p;
    // If the menu comes out empty, the press goes on below like a plain click.
    if (e.mods.isPopupMenu())
    {
        auto menu = menuAt (p);
        if (menu.getNumItems() > 0)
        {
            showPopup (std::move (menu), {p.x, p.y, 1, 1});
            return;
        }
    }
    dragStarted = false;
    draggedLevel = -1;
    stripThumbDrag = false;

    if (setSourceMap && mapChoices && canSetSourceMap (previewId()) && sourceMapButtonRect().contains (p))
    {
        showPopup (sourceMapMenu (previewId()), sourceMapButtonRect());
        return;
    }
    if (const auto star = starAt (p); !star.empty() && toggleFavourite)
    {
        toggleFavourite (star);
        repaint();
        return;
    }
    if (const int link = linkAt (p); link >= 0)
    {
        // Nothing between linkAt and this call changes the selection, search or tags, so the index
        // still points at the same link.
        const auto state = emptyState();
        runEmptyStateLink (state.links[static_cast<std::size_t> (link)].kind);
        return;
    }
    // The thumb can be caught 4 px above and below its edges, but not beyond its ends.
    if (const auto thumb = libraryThumb();
        !thumb.isEmpty() && thumb.withTop (thumb.getY() - 4).withBottom (thumb.getBottom() + 4).contains (p))
    {
        libraryThumbDrag = true;
        // The distance from the thumb's left edge is kept, so that the thumb does not jump to the
        // pointer when the drag starts.
        libraryGrab = p.x - thumb.getX();
        return;
    }
    if (const auto thumb = stripThumb();
        !thumb.isEmpty() && thumb.withTop (thumb.getY() - 4).withBottom (thumb.getBottom() + 4).contains (p))
    {
        stripThumbDrag = true;
        stripGrab = p.x - thumb.getX();
        return;
    }
    if ((leftArrowLive() && leftArrowZone().contains (p)) ||
        (rightArrowLive() && rightArrowZone().contains (p)))
    {
        const int step = leftArrowLive() && leftArrowZone().contains (p) ? -1 : 1;
        firstLevel = std::clamp (firstLevel + step, 0, maxFirstLevel());
        repaint();
        return;
    }
    const int level = levelOfColumn (columnAt (p.x));
    if (level < 0)
        return;
    const auto lvl = static_cast<std::size_t> (level);
    // Just x is tested, so a press on the track beside the thumb starts a drag too. thumbGrab may
    // then be negative or larger than the thumb, and the thumb moves along with the pointer
    // instead of jumping to it.
    if (hasScrollbar (level) && p.x >= thumbRect (level).getX() - 4)
    {
        draggedLevel = level;
        thumbGrab = p.y - thumbRect (level).getY();
        return;
    }
    const bool pageUp = scrollOffsets[lvl] >= 1 && topFadeZone (level).contains (p);
    const bool pageDown = !pageUp && canScrollDown (level) && bottomFadeZone (level).contains (p);
    if (pageUp || pageDown)
    {
        // A page leaves two rows of overlap and moves at least one row: 10 visible rows give a
        // step of 8, and 2 visible rows give 1.
        const int step = std::max (3, visibleRows (level)) - 2;
        scrollOffsets[lvl] = std::clamp (scrollOffsets[lvl] + (pageUp ? -step : step), 0, maxScroll (level));
        if (viewChanged)
            viewChanged();
        repaint();
        return;
    }
    const int row = rowAt (level, p.y);
    disclosureHit = false;
    if (level == 0 && hasLibrary() && row >= 0 && row < static_cast<int> (rows.size()))
    {
        const auto& stored = rows[static_cast<std::size_t> (row)];
        // The indent zone grows by 18 px per depth, so a row at depth 1 reacts up to x = 37 when
        // unscrolled. The scroll is capped by the present overflow, as the stored value may be
        // left from wider rows. selectCell reads the flag and clears it.
        disclosureHit = p.x + std::min (libraryScroll, libraryOverflow()) < stored.depth * 18 + 20;
        if (hasRevealArrow (stored.id) && p.x >= columnWidths[0] - rowHeight - 6)
        {
            // The "*" id is no folder path, so the callback gets "Grooves" in its place.
            showInFinder (stored.id == "*" ? std::string ("Grooves") : stored.id);
            return;
        }
    }
    // The second press of a double click on the same cell stops here, or it would toggle a
    // disclosure back or run an action row twice. Opening a groove is left to mouseDoubleClick.
    if (e.getNumberOfClicks() >= 2 && level == lastClickLevel && row == lastClickRow)
        return;
    lastClickLevel = level;
    lastClickRow = row;
    focusLevel = level;
    selectCell (level, row);
}

void FileBrowser::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (libraryThumbDrag)
    {
        const int w0 = columnWidths.empty() ? 0 : columnWidths[0];
        const int over = libraryOverflow();
        const int tw = libraryThumb().getWidth();
        if (tw < w0)
        {
            // The thumb's free travel maps onto the overflow: with a column of 200, a thumb of 100
            // and 60 px of overflow, a thumb moved to x = 50 gives 50 / 100 * 60 = 30.
            const int scroll =
                std::clamp (roundEven (static_cast<double> (p.x - libraryGrab) / (w0 - tw) * over), 0, over);
            if (scroll != libraryScroll)
            {
                libraryScroll = scroll;
                repaint();
            }
        }
        return;
    }
    if (stripThumbDrag)
    {
        const auto thumb = stripThumb();
        const int b = hasLibrary() && !columnWidths.empty() ? columnWidths[0] : 0;
        const int span = std::min (columnsWidth(), getWidth()) - b;
        const int extra = folderDepth() - columnCount();
        // At least 1 px of travel is required, which also keeps the division below from having a
        // zero divisor.
        if (extra > 0 && span - thumb.getWidth() >= 1)
        {
            firstLevel = std::clamp (
                roundEven (static_cast<double> (p.x - b - stripGrab) / (span - thumb.getWidth()) * extra), 0,
                extra);
            repaint();
        }
        return;
    }
    if (draggedLevel >= 0)
    {
        const int level = draggedLevel;
        const int h = thumbRect (level).getHeight();
        const int c = entryCount (level);
        const int v = visibleRows (level);
        // The thumb's travel is the height under the header less the thumb and 2 px at each end;
        // the same 2 px come off the pointer position below.
        const int r = getHeight() - topOf (level) - h - 4;
        auto& offset = scrollOffsets[static_cast<std::size_t> (level)];
        // With 50 entries, 10 visible and 200 px of travel, a thumb 100 px down gives an offset of
        // 20. Without travel the offset is 0, and the inner max keeps the upper bound from falling
        // below 0 when all entries fit.
        offset = r > 0 ? std::clamp (roundEven (static_cast<double> (c - v) *
                                                (p.y - thumbGrab - topOf (level) - 2) / r),
                                     0, std::max (0, c - v))
                       : 0;
        if (viewChanged)
            viewChanged();
        repaint();
        return;
    }
    if (!dragStarted && e.getDistanceFromDragStart() > 3 && dragGrooveOut)
    {
        // Set before the lookup, so a press on something that cannot be dragged is looked up once
        // and not on each further move.
        dragStarted = true;
        const auto id = dragIdAt (pressPoint);
        if (!id.empty())
            dragGrooveOut (id, *this);
    }
}

void FileBrowser::mouseUp (const juce::MouseEvent&)
{
    draggedLevel = -1;
    stripThumbDrag = false;
    libraryThumbDrag = false;
}

void FileBrowser::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int level = levelOfColumn (columnAt (p.x));
    if (level < 0)
        return;
    activate (level, rowAt (level, p.y));
}

// Opens a groove row. Folders, library rows, rows out of range and a missing openGroove are
// ignored, and the groove is selected before it is opened.
void FileBrowser::activate (int level, int row)
{
    const auto entries = foldersAt (level);
    if (row < 0 || row >= static_cast<int> (entries.size()) || !openGroove)
        return;
    if (level == 0 && hasLibrary())
        return;
    const auto& entry = entries[static_cast<std::size_t> (row)];
    if (entry.isFolder)
        return;
    const auto id = prefixOf (level) + entry.id;
    selectGroove (id);
    openGroove (id);
}

void FileBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const bool shift = e.mods.isShiftDown();
    // Shift turns an ordinary wheel into a sideways one. Without shift the sideways part must be
    // at least as large as the vertical part: deltaX 0.1 with deltaY 0.3 scrolls the rows.
    const bool horizontal = wheel.deltaX != 0.0f || (shift && wheel.deltaY != 0.0f);
    const float a = (shift && wheel.deltaX == 0.0f) ? wheel.deltaY : wheel.deltaX;
    const bool dominant = shift || std::abs (a) >= std::abs (wheel.deltaY);
    const int level = levelOfColumn (columnAt (e.x));
    if (horizontal && dominant)
    {
        const int over = libraryOverflow();
        if (hasLibrary() && level == 0 && over > 0)
        {
            // The stored scroll is capped by the present overflow first, or a stale larger value
            // would swallow the first turns of the wheel.
            libraryScroll = std::clamp (std::min (over, libraryScroll) - roundEven (a * 360.0), 0, over);
            repaint();
            return;
        }
        // Fractions carry over between events, so slow scrolling still adds up. Three events of
        // 0.1 make -1.2: the view moves one level back and -0.2 stays for the next event.
        wheelRemainderX += -4.0f * a;
        const int s = static_cast<int> (wheelRemainderX);
        wheelRemainderX -= static_cast<float> (s);
        if (s != 0)
            firstLevel = std::clamp (firstLevel + s, 0, maxFirstLevel());
        repaint();
        return;
    }
    if (level < 0)
        return;
    // One unit of the wheel is 18 rows, so deltaY 0.1 gives -1.8: one row up now, with -0.8
    // carried over.
    wheelRemainderY += -18.0f * wheel.deltaY;
    const int s = static_cast<int> (wheelRemainderY);
    wheelRemainderY -= static_cast<float> (s);
    if (s != 0)
    {
        auto& offset = scrollOffsets[static_cast<std::size_t> (level)];
        offset = std::clamp (offset + s, 0, maxScroll (level));
        if (viewChanged)
            viewChanged();
        repaint();
    }
}

// Arrow keys count as handled even when nothing can move, so they are not passed on to the parent
// component.
bool FileBrowser::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        moveSelection (currentLevel(), code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int level = currentLevel() + (code == juce::KeyPress::leftKey ? -1 : 1);
        if (level >= 0 && level < maxLevels && entryCount (level) > 0)
        {
            focusLevel = level;
            // A level entered without a selection gets its first entry, since moveSelection with
            // delta 1 then starts at row 0.
            if (selectedIndex (level) < 0)
                moveSelection (level, 1);
            repaint();
        }
        return true;
    }
    return false;
}

// The level the keys act on: the focused one while it has entries, else the deepest one with a
// selection, else 0. The entry check matters because a filter or a new selection can empty the
// focused level.
int FileBrowser::currentLevel()
{
    if (focusLevel >= 0 && focusLevel < maxLevels && entryCount (focusLevel) > 0)
        return focusLevel;
    for (int level = maxLevels - 1; level >= 2; --level)
        if (selectedIndex (level) >= 0)
            return level;
    return selectedIndex (1) >= 0 ? 1 : 0;
}

int FileBrowser::selectedIndex (int level)
{
    if (level < 0 || level >= maxLevels)
        return -1;
    if (level == 0 && hasLibrary())
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == selectionPath[0])
                return static_cast<int> (i);
        return -1;
    }
    const auto entries = foldersAt (level);
    const auto prefix = prefixOf (level);
    const auto& groove = selectedGroove.empty() ? currentGroove : selectedGroove;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // A folder is matched by its name in the selection path, a groove by its full id, as
        // selected grooves are not part of the path.
        if (entry.isFolder ? entry.name == selectionPath[static_cast<std::size_t> (level)]
                           : prefix + entry.id == groove)
            return static_cast<int> (i);
    }
    return -1;
}

void FileBrowser::moveSelection (int level, int delta)
{
    if (level < 0 || level >= maxLevels)
        return;
    const auto entries = foldersAt (level);
    const int count = static_cast<int> (entries.size());
    const int selected = selectedIndex (level);
    // Without a selection, down starts at row 0 and up at the last row: with 5 entries and delta
    // -1, c is 4.
    int c = selected >= 0 ? selected + delta : (delta <= 0 ? count + delta : delta - 1);
    const bool libraryColumn = level == 0 && hasLibrary();
    while (c >= 0 && c < count && libraryColumn && static_cast<std::size_t> (c) < rows.size() &&
           rows[static_cast<std::size_t> (c)].isAction)
        c += delta;
    if (c < 0 || c >= count || delta == 0)
        return;
    focusLevel = level;
    // A press that ended early can leave this flag set, and selectCell would then toggle the row
    // instead of selecting it.
    disclosureHit = false;
    const auto entry = entries[static_cast<std::size_t> (c)];
    const auto prefix = prefixOf (level);
    selectCell (level, c);
    // selectCell just selects, so a move by key reports the groove here; a plain click does not.
    if (!entry.isFolder && !libraryColumn && chooseGroove)
        chooseGroove (prefix + entry.id);
    const int v = visibleRows (level);
    auto& s = scrollOffsets[static_cast<std::size_t> (level)];
    // Scrolls no further than needed to show the row: with 10 visible rows and s = 0, row 12 gives
    // s = 3.
    if (c < s)
        s = c;
    else if (c - v + 1 > s)
        s = c - v + 1;
    if (viewChanged)
        viewChanged();
    repaint();
}

std::string FileBrowser::dragIdAt (juce::Point<int> point)
{
    if (grooveCardRect().contains (point))
        return previewDragId();
    const int level = levelOfColumn (columnAt (point.x));
    if (level < 0 || (level == 0 && hasLibrary()))
        return {};
    const auto entries = foldersAt (level);
    const int row = rowAt (level, point.y);
    if (row < 0 || row >= static_cast<int> (entries.size()) ||
        entries[static_cast<std::size_t> (row)].isFolder)
        return {};
    return prefixOf (level) + entries[static_cast<std::size_t> (row)].id;
}

// Keeps folders and .mid files, but drops what already lies in the user's grooves folder or the
// drag-out folder, so that a groove dragged out of the browser and back in is not added again.
juce::StringArray FileBrowser::acceptedFiles (const juce::StringArray& paths) const
{
    juce::StringArray kept;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        // An unset folder is an empty File and matches nothing.
        const auto inside = [&file] (const juce::File& folder)
        { return folder != juce::File() && (file == folder || file.isAChildOf (folder)); };
        if (inside (userGroovesFolder) || inside (dragOutFolder))
            continue;
        if (file.isDirectory() || file.hasFileExtension (".mid"))
            kept.add (path);
    }
    return kept;
}

bool FileBrowser::isInterestedInFileDrag (const juce::StringArray& files)
{
    return addDroppedFiles && !acceptedFiles (files).isEmpty();
}

void FileBrowser::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragOver = true;
    repaint();
}

void FileBrowser::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void FileBrowser::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragOver = false;
    repaint();
    if (!addDroppedFiles)
        return;
    // Filtered again, because one acceptable path is enough to make the whole drag interesting and
    // the drop still brings the full list.
    const auto kept = acceptedFiles (files);
    if (!kept.isEmpty())
        addDroppedFiles (kept);
}

juce::String FileBrowser::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

juce::String FileBrowser::tooltipAt (juce::Point<int> point)
{
    const int level = levelOfColumn (columnAt (point.x));
    if (level < 0 || point.x < 0)
        return {};
    if (level == 0 && hasLibrary())
    {
        const int row = rowAt (0, point.y);
        if (row < 0 || row >= static_cast<int> (rows.size()))
            return {};
        // The arrow is tested before the row's own tip, since it lies inside the row.
        if (!revealIdAt (point).empty())
            return "Show in Finder";
        if (rows[static_cast<std::size_t> (row)].isAction)
            return "Add MIDI grooves or folders of them";
        return {};
    }
    const auto entries = foldersAt (level);
    const int row = rowAt (level, point.y);
    if (row < 0 || row >= static_cast<int> (entries.size()) ||
        entries[static_cast<std::size_t> (row)].isFolder || !handTagsOf)
        return {};
    if (handTagsOf (prefixOf (level) + entries[static_cast<std::size_t> (row)].id).wrongMap)
        return "This groove looks like it was made for another drum map. Right-click it to choose its source "
               "map.";
    return {};
}
} // namespace halvek::drums::skin
