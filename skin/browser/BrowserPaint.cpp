// The groove browser's drawing: columns with their rows, icons, stars and tags, scroll indicators,
// dividers, headings, the preview panel with its cards, the empty state and the drop highlight.
// Everything is vector drawing recomputed from the model at each paint.
#include "skin/browser/FileBrowser.h"

#include "editor/look/ExternalArrow.h"
#include "editor/look/TextFit.h"
#include "skin/widgets/StarShape.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Both sides of the mark's view box. paintWatermark takes its scale and aspect ratio from them, so
// the shapes in watermarkPath have to stay within these bounds to be centred and sized correctly.
constexpr float watermarkWidth = 150.77f;
constexpr float watermarkHeight = 274.97f;

// Reads the model's strings as UTF-8. Since the text goes through c_str(), it ends at the first
// null character.
juce::String asText (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

juce::Font scaled (const juce::Font& f, float k)
{
    return f.withHeight (f.getHeight() * k);
}

float widthOf (const juce::String& text, const juce::Font& f)
{
    return halvek::textWidth (text, f);
}

// Cuts the text to the box width before drawing, which is why drawText's own ellipsis is turned
// off. The colour must be set beforehand. The font stays set on the graphics context afterwards,
// so a caller that goes on with another font has to set it again.
void fitted (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Rectangle<float> box,
             juce::Justification just)
{
    g.setFont (f);
    g.drawText (halvek::fitText (text, f, box.getWidth()), box, just, false);
}

// The joints are curved in either case; roundCap only chooses how open ends finish.
juce::PathStrokeType stroke (float thickness, bool roundCap = true)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                 roundCap ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt);
}

// Draws into a square cell of side rh whose top left corner is x, y, and centres the folder in it.
// With rh = 20 the folder is 12.4 by 9.6 and starts 3.8 right of and 5.2 below the corner. The
// caller sets the colour, as for the other icons here.
void folderIcon (juce::Graphics& g, float x, float y, float rh)
{
    const float w = 0.62f * rh, h = 0.48f * rh;
    const float x0 = x + (rh - w) / 2.0f, y0 = y + (rh - h) / 2.0f;
    juce::Path p;
    p.startNewSubPath (x0, y0 + h);
    p.lineTo (x0, y0);
    p.lineTo (x0 + 0.4f * w, y0);
    // The tab slopes down at 45 degrees because the same 0.18 * h is used for both the step right
    // and the step down.
    p.lineTo (x0 + 0.4f * w + 0.18f * h, y0 + 0.18f * h);
    p.lineTo (x0 + w, y0 + 0.18f * h);
    p.lineTo (x0 + w, y0 + h);
    p.closeSubPath();
    g.fillPath (p);
}

void chevronRight (juce::Graphics& g, float rightEnd, float y, float rh)
{
    const float cx = rightEnd - 0.55f * rh, cy = y + rh / 2.0f, s = 0.16f * rh;
    juce::Path p;
    p.startNewSubPath (cx - s / 2.0f, cy - s);
    p.lineTo (cx + s / 2.0f, cy);
    p.lineTo (cx - s / 2.0f, cy + s);
    g.strokePath (p, stroke (1.4f));
}

// The 18 px per depth and the 20 px base repeat the indent in paintLibraryRow; the triangle is
// centred 9 px left of the icon cell. At depth 1 that is 18 + 20 - 9 = 29 px from x. Change both
// formulas together, or the triangle drifts away from its icon.
void disclosure (juce::Graphics& g, float x, int depth, float y, float rh, bool expanded)
{
    const float tx = x + static_cast<float> (depth) * 18.0f + 20.0f - 9.0f, cy = y + rh / 2.0f,
                s = 0.14f * rh;
    juce::Path p;
    if (expanded)
        p.addTriangle (tx - s, cy - 0.6f * s, tx + s, cy - 0.6f * s, tx, cy + 0.8f * s);
    else
        p.addTriangle (tx - 0.6f * s, cy - s, tx - 0.6f * s, cy + s, tx + 0.8f * s, cy);
    g.fillPath (p);
}

// Two capsule rings side by side, each 0.6 * d wide including its line, so they overlap by 0.2 * d
// in the middle. Positions are inset by half the line width gw to keep the whole icon within d.
void linkIcon (juce::Graphics& g, float x, float y, float rh)
{
    const float d = 0.78f * rh, p = 0.38f * d, gw = 0.28f * p;
    const float inner = x + (rh - d) / 2.0f;
    const float w = 0.6f * d - gw, h = p - gw, top = y + (rh - p) / 2.0f + gw / 2.0f;
    juce::Path outline, both;
    outline.addRoundedRectangle (inner + gw / 2.0f, top, w, h, h / 2.0f);
    outline.addRoundedRectangle (inner + d - gw / 2.0f - w, top, w, h, h / 2.0f);
    juce::PathStrokeType (gw).createStrokedPath (both, outline);
    // Non-zero winding keeps the places where the two rings cross filled; an even-odd fill would
    // punch holes there. Filling once also applies a translucent colour evenly over the overlap.
    both.setUsingNonZeroWinding (true);
    g.fillPath (both);
}

void clockIcon (juce::Graphics& g, float x, float y, float rh)
{
    // The line width m scales with the icon but never falls below 1.2 px. The ellipse is inset by
    // half of it, so the outer diameter is exactly q.
    const float q = 0.62f * rh, m = std::max (1.2f, 0.12f * q);
    const float cx = x + rh / 2.0f, cy = y + rh / 2.0f;
    g.drawEllipse (cx - q / 2.0f + m / 2.0f, cy - q / 2.0f + m / 2.0f, q - m, q - m, m);
    g.drawLine (cx, cy, cx, cy - 0.3f * q, m);
    g.drawLine (cx, cy, cx + 0.22f * q, cy, m);
}

void plusIcon (juce::Graphics& g, float x, float y, float rh)
{
    const float cx = x + rh / 2.0f, cy = y + rh / 2.0f, s = 0.22f * rh;
    g.drawLine (cx - s, cy, cx + s, cy, 1.6f);
    g.drawLine (cx, cy - s, cx, cy + s, 1.6f);
}

void warningIcon (juce::Graphics& g, juce::Rectangle<float> cell)
{
    // All parts are fractions of the ring's diameter s: the stem runs from 0.22 to 0.58 of the
    // height and the dot is centred at 0.73, leaving a clear gap between them.
    const float s = 0.62f * cell.getHeight();
    const auto box = cell.withSizeKeepingCentre (s, s);
    const float n = std::max (1.0f, 0.09f * s);
    g.drawEllipse (box.reduced (n / 2.0f), n);
    g.fillRoundedRectangle (box.getCentreX() - 0.055f * s, box.getY() + 0.22f * s, 0.11f * s, 0.36f * s,
                            0.055f * s);
    const float dot = 0.1265f * s;
    g.fillEllipse (box.getCentreX() - dot / 2.0f, box.getY() + 0.73f * s - dot / 2.0f, dot, dot);
}

// A simple stylised drumstick pair as the panel's mark, on its 150.77 x 274.97 view box.
juce::Path watermarkPath()
{
    // All shapes go into one path so that paintWatermark can fill them in one go; separate fills
    // would show the faint colour darker where sticks, tips and bar overlap.
    juce::Path p;
    p.addRoundedRectangle (30.0f, 10.0f, 26.0f, 255.0f, 13.0f);
    p.addRoundedRectangle (94.0f, 10.0f, 26.0f, 255.0f, 13.0f);
    p.addEllipse (20.0f, 0.0f, 46.0f, 46.0f);
    p.addEllipse (84.0f, 0.0f, 46.0f, 46.0f);
    p.addRectangle (0.0f, 140.0f, watermarkWidth, 14.0f);
    return p;
}
} // namespace

// Gives for example "1 groove", "0 grooves" or "12 grooves in 3 folders". The folder part is left
// out when there are no folders.
juce::String FileBrowser::countText (const std::string& folder)
{
    const auto counts = folderCounts (folder);
    juce::String text = juce::String (counts.grooves) + (counts.grooves == 1 ? " groove" : " grooves");
    if (counts.folders >= 1)
        text << " in " << counts.folders << (counts.folders == 1 ? " folder" : " folders");
    return text;
}

// Tries the sources in order: the label of a listed choice, then the name behind a "user:" prefix,
// then the id itself. An unlisted "user:My Kit" becomes "My Kit". The result is empty for an empty
// id, but also when a matching choice has an empty label, which paintSourceMapRow allows for.
juce::String FileBrowser::mapDisplayName (const std::string& map) const
{
    if (map.empty())
        return {};
    if (mapChoices)
        for (const auto& [id, label] : mapChoices())
            if (id == map)
                return asText (label);
    if (map.rfind ("user:", 0) == 0)
        return asText (map.substr (5));
    return asText (map);
}

// The order of calls is the stacking order. Dividers come after the rows so that their shadow
// falls on them, and the drop highlight comes last so that it tints everything else.
void FileBrowser::paint (juce::Graphics& g)
{
    g.setFont (font);
    const int rh = rowHeight;
    // Library rows may be wider than their column and scroll sideways. The row width is at least
    // the column width, so a highlight always fills the column, and the shift is capped at the
    // current overflow, so an old scroll position cannot push the rows too far after the content
    // shrinks.
    int libraryWidth = 0, shift = 0;
    if (hasLibrary() && !columnWidths.empty())
    {
        libraryWidth = std::max (libraryContentWidth(), columnWidths[0]);
        shift = std::min (libraryScroll, libraryOverflow());
    }
    for (int column = 0; column < columnCount(); ++column)
    {
        // Column and level are different indexes: columnWidths goes by visible column, while
        // scrollOffsets, topOf and foldersAt go by folder level. Mixing them up shows wrong data
        // once the columns no longer start at level 0.
        const int level = levelOfColumn (column);
        const int x0 = columnX (column);
        const int w = columnWidths[static_cast<std::size_t> (column)];
        const auto entries = foldersAt (level);
        int y = topOf (level);
        // The scroll offset counts whole rows, so it is the index of the first entry drawn; a
        // negative one counts as 0. The loop ends at the first row that would start at or below
        // the bottom edge, so the last row drawn may be cut off.
        for (auto i =
                 static_cast<std::size_t> (std::max (0, scrollOffsets[static_cast<std::size_t> (level)]));
             i < entries.size() && y < getHeight(); ++i, y += rh)
        {
            // The library column takes its content from rows, although the loop runs over entries.
            // The bounds check covers the case where rows is the shorter of the two.
            if (level == 0 && hasLibrary())
            {
                if (i < rows.size())
                    paintLibraryRow (g, rows[i], x0, w, y, shift, libraryWidth);
            }
            else
                paintEntryRow (g, level, entries[i], x0, w, y);
        }
        if (previewMode && hasLibrary() && level == 1 && entries.empty())
            paintEmptyState (g);
        // The fades have to follow the rows they darken, and the scrollbar thumb follows the fades
        // so that it keeps its full brightness.
        paintFades (g, level);
        if (hasScrollbar (level))
        {
            g.setColour (textColour.withAlpha (0.3f));
            g.fillRoundedRectangle (thumbRect (level).toFloat(), 2.0f);
        }
    }
    if (const auto thumb = libraryThumb(); !thumb.isEmpty())
    {
        g.setColour (textColour.withAlpha (0.4f));
        g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
    }
    paintDividers (g);
    if (previewMode)
    {
        paintHeaders (g);
        paintPreview (g);
    }
    paintStrip (g);
    if (fileDragOver)
    {
        g.setColour (accentColour.withAlpha (0.15f));
        g.fillAll();
        g.setColour (accentColour);
        g.drawRect (getLocalBounds(), 2);
    }
}

// Here x is the row's start after sideways scrolling and x0 the column's fixed left edge. Whatever
// is placed from x scrolls with the row; the reveal arrow at the end is placed from x0 and stays
// put.
void FileBrowser::paintLibraryRow (juce::Graphics& g, const LibraryRow& row, int x0, int w, int y, int shift,
                                   int width)
{
    const float rh = static_cast<float> (rowHeight);
    const float x = static_cast<float> (x0 - shift);
    const float fy = static_cast<float> (y);
    const float L = static_cast<float> (width);
    const float indent = static_cast<float> (row.depth) * 18.0f + 20.0f;
    {
        // The clip keeps a shifted row from spilling into the neighbouring column. It ends with
        // this block, and the colour and font set inside are restored too, so the arrow below has
        // to choose its own colour.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (x0, 0, w, getHeight());
        const auto label = asText (row.label);
        if (row.isAction)
        {
            g.setColour (accentColour);
            plusIcon (g, x + indent, fy, rh);
            g.setColour (textColour.withAlpha (0.75f));
            fitted (g, label, font, {x + indent + rh, fy, L - indent - 6.0f - rh, rh},
                    juce::Justification::centredLeft);
        }
        else
        {
            const bool current = containsCurrent (row);
            const auto c = current ? accentColour : textColour;
            // selectionPath must hold at least one element, as index 0 is read unchecked. In
            // preview mode being on the selection path is not enough: the row must also be the
            // open folder, so a parent of the open folder is not highlighted.
            if (row.id == selectionPath[0] && (!previewMode || row.id == openFolder))
            {
                g.setColour (accentColour.withAlpha (0.35f));
                g.fillRect (x, fy, L, rh);
            }
            if (row.expandable)
            {
                g.setColour (c.withAlpha (0.7f));
                disclosure (g, x, row.depth, fy, rh, isExpanded (row.id));
            }
            const auto iconColour = current ? accentColour.withAlpha (0.9f) : textColour.withAlpha (0.55f);
            g.setColour (iconColour);
            // The empty checks matter: an unset label is an empty string and must not match a row
            // whose id is empty.
            if (!favouritesLabel.empty() && row.id == favouritesLabel)
            {
                juce::Path star;
                addStar (star, {x + indent, fy, rh, rh});
                g.fillPath (star);
            }
            else if (!recentLabel.empty() && row.id == recentLabel)
                clockIcon (g, x + indent, fy, rh);
            else
                folderIcon (g, x + indent, fy, rh);
            const bool missing = missingFolders.contains (row.id);
            // What is left after the indent, one icon cell and a 6 px margin. With L = 200, indent
            // 20 and rh = 20 that is 154 px. A missing folder gives up one more row height,
            // leaving 134, for the note at the right.
            float labelWidth = L - indent - 6.0f - rh;
            if (missing)
            {
                g.setColour (textColour.withAlpha (0.5f));
                g.setFont (scaled (font, 0.85f));
                g.drawText ("Not found", juce::Rectangle<float> (x, fy, L - 10.0f, rh),
                            juce::Justification::centredRight);
                labelWidth = L - indent - 6.0f - 2.0f * rh;
                g.setColour (textColour.withAlpha (0.4f));
            }
            else
                g.setColour (c);
            const auto shown = halvek::fitText (label, font, labelWidth);
            g.setFont (font);
            g.drawText (shown, juce::Rectangle<float> (x + indent + rh, fy, labelWidth, rh),
                        juce::Justification::centredLeft, false);
            // Tracks where the drawn content stops so that the next item can follow directly. The
            // link icon starts 4 px after the text and pushes the end on by its cell plus 4 px on
            // either side, which is where the source map note may begin.
            float end = x + indent + rh + std::min (labelWidth, widthOf (shown, font));
            if (!linkedRootName.empty() && row.id == linkedRootName)
            {
                g.setColour (c.withAlpha (0.7f));
                linkIcon (g, end + 4.0f, fy, rh);
                end += 4.0f + rh + 4.0f;
            }
            // On a missing row the note has to stop where the label's room ends; otherwise it may
            // run up to 6 px before the row's right edge.
            paintSourceMapNote (g, row.id, end, missing ? x + indent + rh + labelWidth : x + L - 6.0f, fy,
                                current);
        }
    }
    if (showInFinder && hasRevealArrow (row.id))
    {
        // The cell is measured from the column's right edge without the shift, so the arrow stays
        // visible however far the library is scrolled sideways.
        const float cell = static_cast<float> (x0 + w - 6) - rh;
        const float side = 0.55f * font.getHeight();
        g.setColour (hoverId == row.id ? accentColour : textColour.withAlpha (0.75f));
        halvek::drawExternalArrow (
            g, juce::Rectangle<float> (cell, fy, rh, rh).withSizeKeepingCentre (side, side));
    }
}

// Draws from both ends towards the middle: icons and tags take space at the right, the icon or
// star cell at the left, and the name gets the rest. The source map note then uses what the name
// leaves over.
void FileBrowser::paintEntryRow (juce::Graphics& g, int level, const FolderEntry& entry, int x0i, int wi,
                                 int yi)
{
    const float rh = static_cast<float> (rowHeight);
    const float x0 = static_cast<float> (x0i), w = static_cast<float> (wi), y = static_cast<float> (yi);
    const auto prefix = prefixOf (level);
    const bool current = isOnCurrentPath (level, entry, currentNameAt (level));
    const bool pl = previewMode && hasLibrary();
    // The key for every lookup below, such as missing folders, tags, favourites and source map.
    // Folders are keyed by name and grooves by id; a groove's name is only its display text.
    const auto full = prefix + (entry.isFolder ? entry.name : entry.id);
    // A folder is highlighted when it lies on the selection path and, with the preview shown, is
    // also the open one. A groove is highlighted only with the preview shown and no folder card
    // open; the current groove stands in while none is selected. Without the preview, grooves are
    // marked by the accent colour alone.
    bool highlight = false;
    if (entry.isFolder)
        highlight =
            entry.name == selectionPath[static_cast<std::size_t> (level)] && (!pl || full == openFolder);
    else if (pl && cardFolder.empty())
        highlight = full == (selectedGroove.empty() ? currentGroove : selectedGroove);
    if (highlight)
    {
        g.setColour (accentColour.withAlpha (0.35f));
        g.fillRect (x0, y, w, rh);
    }
    g.setColour (textColour.withAlpha (0.08f));
    g.fillRect (x0 + 4.0f, y + rh - 1.0f, w - 8.0f, 1.0f);

    const bool missing = entry.isFolder && missingFolders.contains (full);
    // Widths taken from the right end: trailing for a groove's tags or warning, iconSpace for a
    // folder's chevron. Both are subtracted from the name's width below.
    float trailing = 0.0f, iconSpace = 0.0f;
    if (entry.isFolder)
    {
        iconSpace = rh;
        g.setColour (current ? accentColour.withAlpha (0.9f) : textColour.withAlpha (0.55f));
        folderIcon (g, x0 + 6.0f, y, rh);
        if (!missing)
            chevronRight (g, x0 + w, y, rh);
        else
        {
            g.setColour (textColour.withAlpha (0.5f));
            g.setFont (scaled (font, 0.85f));
            g.drawText ("Not found", juce::Rectangle<float> (x0, y, w - 10.0f, rh),
                        juce::Justification::centredRight);
        }
    }
    else
    {
        if (handTagsOf)
        {
            const auto tags = handTagsOf (full);
            // The right edge for tags and warning icon, moved 10 px further in when this level
            // shows a scrollbar so that the thumb does not cover them.
            const float r = x0 + w - 6.0f - (hasScrollbar (level) ? 10.0f : 0.0f);
            // A wrong map takes precedence: the warning icon replaces the tags. Otherwise at most
            // the first two tags are shown.
            if (tags.wrongMap)
            {
                g.setColour (textColour.withAlpha (0.55f));
                warningIcon (g, {r - rh, y, rh, rh});
                trailing = rh;
            }
            else if (!tags.tags.empty())
            {
                auto text = asText (tags.tags[0]);
                if (tags.tags.size() >= 2)
                    text << " \xc2\xb7 " << asText (tags.tags[1]);
                const auto small = scaled (font, 0.8f);
                // Rounded up and padded by 8 px: text 41.3 px wide gets a 50 px box. As it is
                // right-aligned, the spare room ends up on its left.
                const float t = std::ceil (widthOf (text, small)) + 8.0f;
                g.setColour ((current ? accentColour : textColour).withAlpha (0.55f));
                g.setFont (small);
                g.drawText (text, juce::Rectangle<float> (r - t, y, t, rh), juce::Justification::centredRight,
                            false);
                trailing = t;
            }
        }
        // The star sits where a folder has its icon, filled for a favourite and outlined
        // otherwise. Without the preview the cell stays blank, but the name is still indented so
        // that grooves and folders line up.
        if (pl && isFavourite)
        {
            juce::Path star;
            addStar (star, {x0 + 12.0f, y, rh, rh});
            if (isFavourite (full))
            {
                g.setColour (accentColour);
                g.fillPath (star);
            }
            else
            {
                g.setColour ((current ? accentColour : textColour).withAlpha (0.45f));
                g.strokePath (star, stroke (1.1f, false));
            }
        }
    }
    // With the preview the star cell starts at 12 px, so names move 12 px right and begin 6 px
    // after it.
    const float extra = pl ? 12.0f : 0.0f;
    const float left = x0 + rh + 6.0f + extra;
    // For a folder with w = 200 and rh = 20 in preview mode this is 194 - 0 - 20 - 38 = 136 px. In
    // a very narrow column it can go negative, hence the clamp to 0 when the box is built.
    const float width = (w - 6.0f) - trailing - iconSpace - (rh + 6.0f + extra);
    g.setColour (missing ? textColour.withAlpha (0.4f) : (current ? accentColour : textColour));
    const auto shown = halvek::fitText (asText (entry.name), font, width);
    g.setFont (font);
    g.drawText (shown, juce::Rectangle<float> (left, y, std::max (0.0f, width), rh),
                juce::Justification::centredLeft, false);
    paintSourceMapNote (g, full, left + std::min (width, widthOf (shown, font)),
                        x0 + (w - 6.0f) - trailing - iconSpace, y, current);
}

// Writes the map's name into the free stretch between from and to. It draws nothing when the
// callback is not set or gives an empty map for this id.
void FileBrowser::paintSourceMapNote (juce::Graphics& g, const std::string& id, float from, float to, float y,
                                      bool current)
{
    if (!sourceMapEntryOf)
        return;
    const auto map = sourceMapEntryOf (id);
    if (map.empty())
        return;
    const float rh = static_cast<float> (rowHeight);
    const float start = from + rh / 2.0f;
    // Leaves the note out rather than squeezing it. With rh = 20 and from = 100 the text would
    // start at 110, so it appears only if to is at least 140.
    if (to - start < 1.5f * rh)
        return;
    g.setColour ((current ? accentColour : textColour).withAlpha (0.45f));
    fitted (g, mapDisplayName (map), scaled (font, 0.85f), {start, y, to - start, rh},
            juce::Justification::centredLeft);
}

void FileBrowser::paintEmptyState (juce::Graphics& g)
{
    const auto state = emptyState();
    // The layout is computed from this same state, and its rectangles are matched to the lines and
    // links by index. There must not be more rectangles than lines or links.
    const auto layout = emptyStateLayout (state);
    g.setColour (textColour.withAlpha (0.6f));
    for (std::size_t i = 0; i < layout.lineRects.size(); ++i)
        fitted (g, state.lines[static_cast<int> (i)], scaled (font, 1.2f), layout.lineRects[i].toFloat(),
                juce::Justification::centred);
    // Needed because fitted has left the enlarged font set, while the links use the normal one.
    g.setFont (font);
    for (std::size_t k = 0; k < layout.linkRects.size(); ++k)
    {
        const auto r = layout.linkRects[k];
        // The separator is centred in the gap between this link and the previous one, so the first
        // link has none.
        if (k > 0)
        {
            const auto previous = layout.linkRects[k - 1];
            g.setColour (textColour.withAlpha (0.35f));
            g.drawText ("  \xc2\xb7  ",
                        juce::Rectangle<int> (previous.getRight(), r.getY(), r.getX() - previous.getRight(),
                                              r.getHeight()),
                        juce::Justification::centred, false);
        }
        g.setColour (accentColour);
        g.drawText (state.links[k].text, r, juce::Justification::centred, false);
        // The hover underline is a 1 px bar drawn by hand, 6 px above the bottom of the link's
        // rectangle to sit near the text.
        if (hoverLink == static_cast<int> (k))
            g.fillRect (r.getX(), r.getBottom() - 6, r.getWidth(), 1);
    }
}

void FileBrowser::paintFades (juce::Graphics& g, int level)
{
    const float rh = static_cast<float> (rowHeight);
    // Darkens from the outer edge of the list towards the rows and puts a chevron in the middle,
    // pointing up for the top zone and down for the bottom one. With rh = 20 the chevron is 14 px
    // wide and 7.2 px high.
    const auto paintZone = [&] (juce::Rectangle<int> zone, bool top)
    {
        const auto z = zone.toFloat();
        const float outer = top ? z.getY() : z.getBottom();
        const float inner = top ? z.getBottom() : z.getY();
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), z.getX(), outer,
                                                 juce::Colours::black.withAlpha (0.0f), z.getX(), inner,
                                                 false));
        g.fillRect (z);
        const float cx = z.getCentreX(), cy = z.getCentreY(), d = 0.18f * rh, hw = 0.35f * rh;
        juce::Path p;
        p.startNewSubPath (cx - hw, top ? cy + d : cy - d);
        p.lineTo (cx, top ? cy - d : cy + d);
        p.lineTo (cx + hw, top ? cy + d : cy - d);
        g.setColour (textColour.withAlpha (0.95f));
        g.strokePath (p, stroke (1.8f));
    };
    // Any positive offset means that rows are hidden above, so the two zones appear independently
    // of each other.
    if (scrollOffsets[static_cast<std::size_t> (level)] > 0)
        paintZone (topFadeZone (level), true);
    if (canScrollDown (level))
        paintZone (bottomFadeZone (level), false);
}

void FileBrowser::paintDividers (juce::Graphics& g)
{
    g.setColour (textColour.withAlpha (0.16f));
    int x = 0;
    // Each line takes the last pixel of its column, so widths of 180 and 220 give one at x = 179.
    // The last column gets none here; with a preview panel, the line after the loop closes it.
    for (int i = 0; i + 1 < columnCount(); ++i)
    {
        x += columnWidths[static_cast<std::size_t> (i)];
        g.fillRect (x - 1, 0, 1, getHeight());
    }
    if (previewMode && hasLibrary() && previewWidth > 0)
        g.fillRect (columnsWidth() - 1, 0, 1, getHeight());
    // The library's edge is heavier and paints over the plain divider there. With a width of 180
    // it is a light line at 177, a black band over 178 and 179, and a shadow fading out from 180
    // to 194 across the next column.
    if (hasLibrary() && !columnWidths.empty())
    {
        const float w0 = static_cast<float> (columnWidths[0]);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), w0, 0.0f,
                                                 juce::Colours::black.withAlpha (0.0f), w0 + 14.0f, 0.0f,
                                                 false));
        g.fillRect (w0, 0.0f, 14.0f, static_cast<float> (getHeight()));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRect (w0 - 2.0f, 0.0f, 2.0f, static_cast<float> (getHeight()));
        g.setColour (textColour.withAlpha (0.22f));
        g.fillRect (w0 - 3.0f, 0.0f, 1.0f, static_cast<float> (getHeight()));
    }
}

void FileBrowser::paintHeaders (juce::Graphics& g)
{
    if (!hasLibrary() || headerHeight <= 0 || columnWidths.empty())
        return;
    const auto heading = headerFont();
    const int w0 = columnWidths[0];
    // Draws one heading with its underline in the header's last pixel row. The text is inset 14 px
    // on both sides, hence w - 28.
    const auto one = [&] (int x, int w, const char* text)
    {
        g.setColour (textColour.withAlpha (0.16f));
        g.fillRect (x, headerHeight - 1, w, 1);
        g.setColour (textColour.withAlpha (0.72f));
        g.setFont (heading);
        g.drawText (text, juce::Rectangle<int> (x + 14, 0, w - 28, headerHeight),
                    juce::Justification::centredLeft, false);
    };
    one (0, w0, "LIBRARY");
    // The second heading needs both the flag and a second column, since columnWidths[1] is read
    // here.
    if (groovesHeader && columnWidths.size() >= 2)
        one (w0, columnWidths[1], "GROOVES");
    g.setFont (font);
}

// Shows either a folder card or a groove card. The watermark is drawn in both cases, in the area
// below whatever is stacked on top.
void FileBrowser::paintPreview (juce::Graphics& g)
{
    if (!hasLibrary() || previewWidth <= 0 || getHeight() <= 0)
        return;
    const int px = columnsWidth();
    if (headerHeight >= 1)
    {
        g.setColour (textColour.withAlpha (0.16f));
        g.fillRect (px, headerHeight - 1, previewWidth, 1);
        g.setColour (textColour.withAlpha (0.72f));
        g.setFont (headerFont());
        g.drawText ("MIDI PREVIEW", juce::Rectangle<int> (px + 14, 0, previewWidth - 28, headerHeight),
                    juce::Justification::centredLeft, false);
        g.setFont (font);
    }
    const auto box = contentBox();
    const auto button = sourceMapButtonRect();
    const int rh = rowHeight;
    // An open folder card wins over any groove: this branch returns before a clip is fetched.
    if (!cardFolder.empty())
    {
        const auto card = folderCardRect();
        const int below = button.isEmpty() ? card.getBottom() : button.getBottom();
        paintWatermark (g, box.withTop (below));
        paintFolderCard (g, card);
        if (!button.isEmpty())
            paintSourceMapRow (g, button);
        return;
    }
    const auto id = previewId();
    // Without a callback or an id this is a default clip. A clip without notes leaves only the
    // watermark, with no card, map row or warning.
    const auto clip = (clipOf && !id.empty()) ? clipOf (id) : GrooveClip();
    const auto card = grooveCardRect();
    const bool warn = wrongMapWarning();
    // Finds the lower end of the stacked items: the card, then the map row, then two row heights
    // for the warning. Without notes it stays at the bottom of the card's place, although no card
    // is drawn.
    int below = card.getBottom();
    if (!button.isEmpty() && !clip.notes.empty())
        below = button.getBottom() + (warn ? 2 * rh : 0);
    paintWatermark (g, box.withTop (below));
    if (clip.notes.empty())
        return;
    if (!button.isEmpty())
        paintSourceMapRow (g, button);
    if (warn && !button.isEmpty())
    {
        g.setColour (accentColour);
        g.setFont (scaled (font, 0.9f));
        g.drawFittedText (
            "This groove looks like it was made for another drum map.",
            juce::Rectangle<int> (button.getX(), button.getBottom() + 6, button.getWidth(), 2 * rh),
            juce::Justification::topLeft, 2, 1.0f);
        g.setFont (font);
    }
    paintGrooveCard (g, card, clip);
}

void FileBrowser::paintGrooveCard (juce::Graphics& g, juce::Rectangle<int> cardInt, const GrooveClip& clip)
{
    const auto card = cardInt.toFloat();
    const float rh = static_cast<float> (rowHeight);
    g.setColour (accentColour.withAlpha (0.14f));
    g.fillRoundedRectangle (card, 4.0f);
    g.setColour (accentColour.withAlpha (0.55f));
    g.drawRoundedRectangle (card.reduced (0.5f), 4.0f, 1.0f);
    // The title band rounds only its upper corners, so that it fits the card's outline at the top
    // and meets the note grid with a straight edge.
    juce::Path band;
    band.addRoundedRectangle (card.getX(), card.getY(), card.getWidth(), rh, 4.0f, 4.0f, true, true, false,
                              false);
    g.setColour (accentColour.withAlpha (0.35f));
    g.fillPath (band);
    // Reduces an id such as "Rock/Fills/Fill 3.mid" to "Fill 3". The path must go first: searching
    // for the dot in the whole id would cut "Vol.2/Beat" inside the folder name.
    auto title = previewId();
    if (const auto slash = title.rfind ('/'); slash != std::string::npos)
        title = title.substr (slash + 1);
    if (const auto dot = title.rfind ('.'); dot != std::string::npos)
        title = title.substr (0, dot);
    g.setColour (textColour);
    fitted (g, asText (title), scaled (font, 0.85f),
            {card.getX() + 6.0f, card.getY(), card.getWidth() - 12.0f, rh}, juce::Justification::centredLeft);

    const float left = card.getX() + 4.0f, top = card.getY() + rh + 4.0f;
    const float width = std::max (0.0f, card.getWidth() - 8.0f),
                height = std::max (0.0f, card.getHeight() - rh - 8.0f);
    // The width of one bar and, below, the height of one lane. The lower limit of 1 prevents a
    // division by zero for a clip without bars or lanes.
    const float b = width / static_cast<float> (std::max (1, clip.bars));
    const float l = height / static_cast<float> (std::max (1, clip.lanes));
    g.setColour (textColour.withAlpha (0.12f));
    // Starts at 1 because only the borders between bars get a line: four bars give three lines.
    for (int i = 1; i < clip.bars; ++i)
        g.fillRect (left + static_cast<float> (i) * b, top, 1.0f, height);
    // A note fills 70 percent of its lane but is at least 1.5 px high, so it stays visible with
    // many lanes. The (l - h) / 2 below centres it in the lane.
    const float h = std::max (1.5f, 0.7f * l);
    for (const auto& note : clip.notes)
    {
        // Velocity becomes opacity from 0.35 to 1, so the softest notes can still be seen; 0.5
        // gives 0.675. Values outside 0 to 1 are clamped first.
        g.setColour (accentColour.withAlpha (0.35f + 0.65f * std::clamp (note.velocity, 0.0f, 1.0f)));
        // The position is counted in bars: with bars 60 px wide, position 2.5 lies 150 px from the
        // left. Each note is a fixed 1/24 of a bar wide, here 2.5 px, and never under 2 px.
        g.fillRect (left + static_cast<float> (note.position) * b,
                    top + static_cast<float> (note.lane) * l + (l - h) / 2.0f, std::max (2.0f, b / 24.0f), h);
    }
}

void FileBrowser::paintFolderCard (juce::Graphics& g, juce::Rectangle<int> cardInt)
{
    const auto card = cardInt.toFloat();
    const float rh = static_cast<float> (rowHeight);
    g.setColour (textColour.withAlpha (0.06f));
    g.fillRoundedRectangle (card, 4.0f);
    g.setColour (textColour.withAlpha (0.22f));
    g.drawRoundedRectangle (card.reduced (0.5f), 4.0f, 1.0f);
    juce::Path band;
    band.addRoundedRectangle (card.getX(), card.getY(), card.getWidth(), rh, 4.0f, 4.0f, true, true, false,
                              false);
    g.setColour (textColour.withAlpha (0.1f));
    g.fillPath (band);
    // The key "/" stands for the library root, which is titled with the library folder's own name.
    const auto title = cardFolder == "/" ? asText (libraryFolder) : folderLabel (cardFolder);
    g.setColour (textColour);
    fitted (g, title, scaled (font, 0.85f), {card.getX() + 6.0f, card.getY(), card.getWidth() - 12.0f, rh},
            juce::Justification::centredLeft);
    const float lineTop = card.getY() + rh + 4.0f;
    g.setColour (textColour.withAlpha (0.7f));
    fitted (g, countText (cardFolder), font,
            {card.getX() + 6.0f, lineTop, card.getWidth() - 12.0f, std::min (rh, card.getBottom() - lineTop)},
            juce::Justification::centredLeft);
}

// Shows the source map as a drop-down button if it can be changed for this id, and as plain text
// in the same place if not.
void FileBrowser::paintSourceMapRow (juce::Graphics& g, juce::Rectangle<int> ri)
{
    const auto r = ri.toFloat();
    const float rh = static_cast<float> (rowHeight);
    const auto id = previewId();
    const bool clickable = setSourceMap && canSetSourceMap (id);
    const juce::String label ("Source Map");
    const float labelWidth = widthOf (label, font) + 10.0f;
    g.setColour (textColour.withAlpha (0.55f));
    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (r.getX(), r.getY(), labelWidth, r.getHeight()),
                juce::Justification::centredLeft, false);
    auto button = r.withTrimmedLeft (labelWidth);
    auto textArea = button;
    if (clickable)
    {
        g.setColour (textColour.withAlpha (sourceMapHover ? 0.12f : 0.06f));
        g.fillRect (button);
        g.setColour (textColour.withAlpha (0.22f));
        g.drawRect (button.reduced (0.5f), 1.0f);
        const float cx = button.getRight() - 10.0f, cy = r.getCentreY(), a = 0.12f * rh;
        juce::Path p;
        p.startNewSubPath (cx - a, cy - a / 2.0f);
        p.lineTo (cx, cy + a / 2.0f);
        p.lineTo (cx + a, cy - a / 2.0f);
        g.setColour (textColour.withAlpha (0.7f));
        g.strokePath (p, stroke (1.2f));
        // Keeps the value clear of the arrow, whose centre line starts 10 px from the right edge.
        textArea = textArea.withTrimmedRight (20.0f);
    }
    // Without a value of its own the row shows the display name of "GM". If a value's display name
    // comes out empty, the raw value is shown instead so that the row is not blank.
    const auto value = sourceMapOf ? sourceMapOf (id) : std::string();
    juce::String shown;
    if (!value.empty())
    {
        shown = mapDisplayName (value);
        if (shown.isEmpty())
            shown = asText (value);
    }
    else
        shown = mapDisplayName ("GM");
    g.setColour (textColour.withAlpha (0.85f));
    const float inset = clickable ? 8.0f : 0.0f;
    fitted (g, shown, font,
            {button.getX() + inset, r.getY(), textArea.getWidth() - 2.0f * inset, r.getHeight()},
            juce::Justification::centredLeft);
}

void FileBrowser::paintWatermark (juce::Graphics& g, juce::Rectangle<int> area)
{
    const float w = static_cast<float> (area.getWidth()), h = static_cast<float> (area.getHeight());
    // The mark's height, limited so that it takes at most half the area's width and 40 percent of
    // its height. For 300 by 400 the limits are about 273.6 and 160, so it is 160 high and about
    // 87.7 wide. Below 24 px it is left out, which also covers an empty area.
    const float c = std::min (0.5f * w * watermarkHeight / watermarkWidth, 0.4f * h);
    if (c < 24.0f)
        return;
    auto path = watermarkPath();
    const float mw = watermarkWidth * c / watermarkHeight;
    const auto target = area.toFloat().withSizeKeepingCentre (mw, c);
    // The scale has to come before the translation; the other way round, the target position would
    // be scaled as well.
    path.applyTransform (
        juce::AffineTransform::scale (c / watermarkHeight).translated (target.getX(), target.getY()));
    g.setColour (textColour.withAlpha (0.1f));
    g.fillPath (path);
}

void FileBrowser::paintStrip (juce::Graphics& g)
{
    // The strip is needed only when the path is deeper than the columns can show at once.
    if (folderDepth() <= columnCount())
        return;
    const float rh = static_cast<float> (rowHeight);
    // The same pattern as the fades in paintFades, turned sideways: darkest at the outer edge,
    // with a chevron pointing outwards.
    const auto arrow = [&] (juce::Rectangle<int> zone, bool left)
    {
        const auto z = zone.toFloat();
        const float outer = left ? z.getX() : z.getRight(), inner = left ? z.getRight() : z.getX();
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), outer, 0.0f,
                                                 juce::Colours::black.withAlpha (0.0f), inner, 0.0f, false));
        g.fillRect (z);
        const float cx = z.getCentreX(), cy = z.getCentreY(), hh = 0.4f * rh, hw = 0.2f * rh;
        juce::Path p;
        p.startNewSubPath (cx + (left ? hw : -hw), cy - hh);
        p.lineTo (cx + (left ? -hw : hw), cy);
        p.lineTo (cx + (left ? hw : -hw), cy + hh);
        g.setColour (textColour.withAlpha (0.95f));
        g.strokePath (p, stroke (2.0f));
    };
    if (leftArrowLive())
        arrow (leftArrowZone(), true);
    if (rightArrowLive())
        arrow (rightArrowZone(), false);
    // Drawn after the arrows so that their gradients do not darken it, and shown even when neither
    // arrow is live.
    g.setColour (textColour.withAlpha (0.4f));
    g.fillRoundedRectangle (stripThumb().toFloat(), 2.0f);
}
} // namespace halvek::drums::skin
