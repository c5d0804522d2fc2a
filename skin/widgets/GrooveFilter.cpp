// Chip layout, the click rule and drawing of the groove tag filter.
#include "skin/widgets/GrooveFilter.h"

#include "grooves/library/GrooveAnalysis.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Shows one chip per groove tag and keeps the set of selected tags. A press is matched to a chip
// by chipAt and handed to pick, which works out the new set, stores it through setTags and reports
// it through onChange. Hit testing and painting both take their rectangles from chipRects, so they
// agree, and a chip's index is also its index in tagNames. The layout is computed afresh on each
// use, so a new size or font needs no extra update.
constexpr int chipInset = 6;
constexpr float chipCorner = 4.0f;

// The width of the box that encloses the text laid out as one line, white space included.
int filterTextWidth (const juce::Font& font, const juce::String& text)
{
    // Measured as laid-out glyphs and rounded up, so a fractional width does not make the chip too
    // narrow for its text.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int)std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

GrooveFilter::GrooveFilter (juce::Font f, juce::Colour text, juce::Colour accent)
    : font (std::move (f)), textColour (text), accentColour (accent)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

const std::vector<std::string>& GrooveFilter::tagNames()
{
    return grooveTagNames();
}

// Does not call onChange, so the owner can push a selection in without getting it reported back.
void GrooveFilter::setTags (const std::set<std::string>& tags)
{
    if (tags == selected)
        return;
    selected = tags;
    repaint();
}

void GrooveFilter::setHeading (bool on)
{
    heading = on;
    repaint();
}

// A plain pick selects just that tag, or clears the selection if it was already the only one: from
// {A, B}, picking A gives {A}, and picking A again gives an empty set. With add, the tag is
// toggled and the others stay. An empty tag clears everything.
void GrooveFilter::pick (const std::string& tag, bool add)
{
    std::set<std::string> next;
    if (!tag.empty() && !add)
    {
        if (!(selected.size() == 1 && selected.count (tag) == 1))
            next = {tag};
    }
    else if (!tag.empty())
    {
        next = selected;
        if (next.erase (tag) == 0)
            next.insert (tag);
    }
    // Clearing an already empty selection ends here, without a callback.
    if (next == selected)
        return;
    setTags (next);
    if (onChange)
        onChange (selected);
}

// Lays the chips out from the left, each as wide as its text plus padding on both sides.
std::vector<juce::Rectangle<int>> GrooveFilter::chipRects() const
{
    const int padding = compact ? 5 : 10;
    const int gap = compact ? 2 : 4;
    std::vector<juce::Rectangle<int>> rects;
    int x = chipInset;
    for (const auto& tag : tagNames())
    {
        const int w = filterTextWidth (font, juce::String (tag)) + 2 * padding;
        rects.emplace_back (x, chipInset, w, getHeight() - 2 * chipInset);
        x += w + gap;
    }
    if (compact && !rects.empty())
    {
        // In compact form the whole row moves so that the last chip ends at the right inset. With
        // width 300 and a last edge at 250, the shift is 44 and the edge lands on 294. The shift
        // is negative when the row is too wide, so the first chips run off the left side.
        const int shift = getWidth() - chipInset - rects.back().getRight();
        for (auto& r : rects)
            r.translate (shift, 0);
    }
    return rects;
}

// Gives -1 for the gaps between chips and the margin around them.
int GrooveFilter::chipAt (juce::Point<int> p) const
{
    const auto rects = chipRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains (p))
            return (int)i;
    return -1;
}

void GrooveFilter::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the pointer reaches another chip or a gap, not on each move.
    const int next = chipAt (e.getPosition());
    if (next == hovered)
        return;
    hovered = next;
    repaint();
}

void GrooveFilter::mouseExit (const juce::MouseEvent&)
{
    if (hovered == -1)
        return;
    hovered = -1;
    repaint();
}

void GrooveFilter::mouseDown (const juce::MouseEvent& e)
{
    const int chip = chipAt (e.getPosition());
    if (chip < 0)
        return;
    // Shift or Command (Ctrl outside macOS) makes the press add or remove the tag instead of
    // replacing the selection.
    pick (tagNames()[(std::size_t)chip], e.mods.isShiftDown() || e.mods.isCommandDown());
}

void GrooveFilter::paint (juce::Graphics& g)
{
    g.setColour (textColour.withAlpha (0.16f));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.setFont (font);
    const auto rects = chipRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        const auto& tag = tagNames()[i];
        const auto r = rects[i].toFloat();
        const bool hover = (int)i == hovered;
        // Selection takes precedence over hovering: a selected chip looks the same with the
        // pointer on it.
        if (selected.count (tag) != 0)
        {
            g.setColour (accentColour.withAlpha (0.35f));
            g.fillRoundedRectangle (r, chipCorner);
            g.setColour (accentColour);
        }
        else
        {
            if (hover)
            {
                g.setColour (textColour.withAlpha (0.14f));
                g.fillRoundedRectangle (r, chipCorner);
            }
            g.setColour (textColour.withAlpha (hover ? 1.0f : 0.85f));
        }
        g.drawText (juce::String (tag), rects[i], juce::Justification::centred, false);
    }
}
} // namespace halvek::drums::skin
