// Page fonts and text with digits in fixed cells.
#include "content/kitmanager/PageText.h"

#include "editor/look/KiruStyle.h"

namespace kiru::page
{
namespace
{
const juce::String ellipsisText = juce::String::charToString ((juce::juce_wchar)0x2026);

float plainWidth (const juce::String& text, const juce::Font& font)
{
    return text.isEmpty() ? 0.0f : font.getStringWidthFloat (text);
}

// Digits differ in width in many fonts, so the widest of the ten sets the cell for all of them.
float digitCell (const juce::Font& font)
{
    float widest = 0.0f;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max (widest, plainWidth (juce::String::charToString (c), font));
    return widest;
}

// Calls run (text, x) for each stretch of non-digits and cell (digit, x, cellWidth) for each digit;
// returns the whole width.
template <typename Run, typename Cell>
float walk (const juce::String& text, const juce::Font& font, float x, Run&& run, Cell&& cell)
{
    const float cellWidth = digitCell (font);
    float start = x;
    juce::String stretch;
    // Flushing moves x past the pending stretch, so it has to happen before a digit is placed and
    // once more after the loop, or text behind the last digit would be lost.
    const auto flush = [&]
    {
        if (stretch.isEmpty())
            return;
        run (stretch, x);
        x += plainWidth (stretch, font);
        stretch.clear();
    };
    for (auto c : text)
    {
        if (c >= '0' && c <= '9')
        {
            flush();
            cell (juce::String::charToString (c), x, cellWidth);
            // The step is the cell's width, not the digit's. With 8 pixel cells "10%" puts its
            // digits at 0 and 8 and the "%" at 16, whichever digits they are.
            x += cellWidth;
        }
        else
            stretch += c;
    }
    flush();
    return x - start;
}
} // namespace

juce::Font font (bool bold, float height, float kerning)
{
    return kiru::style::font (bold, height).withExtraKerningFactor (kerning);
}

float textWidth (const juce::String& text, const juce::Font& font)
{
    // Measuring uses the same walk as drawing, with callbacks that do nothing, so both agree on
    // the width.
    return walk (
        text, font, 0.0f, [] (const juce::String&, float) {}, [] (const juce::String&, float, float) {});
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Rectangle<float> area,
               juce::Justification justification, bool ellipsis)
{
    auto shown = text;
    if (ellipsis && textWidth (shown, f) > area.getWidth())
    {
        // Characters go one at a time until the rest fits with the ellipsis. Trimming keeps a
        // blank from standing before it, and in a very narrow area the ellipsis alone remains.
        while (shown.isNotEmpty() && textWidth (shown.trimEnd() + ellipsisText, f) > area.getWidth())
            shown = shown.dropLastCharacters (1);
        shown = shown.trimEnd() + ellipsisText;
    }
    const float width = textWidth (shown, f);
    float x = area.getX();
    if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width / 2.0f;
    // Centring uses the font's full height: in an area from 0 to 42, a height of 14 with an ascent
    // of 11 gives 21 - 7 + 11 = 25.
    float baseline = area.getCentreY() - f.getHeight() / 2.0f + f.getAscent();
    if (justification.testFlags (juce::Justification::top))
        baseline = area.getY() + f.getAscent();
    else if (justification.testFlags (juce::Justification::bottom))
        baseline = area.getBottom() - f.getDescent();

    juce::GlyphArrangement glyphs;
    walk (
        shown, f, x, [&] (const juce::String& run, float at) { glyphs.addLineOfText (f, run, at, baseline); },
        [&] (const juce::String& digit, float at, float cell)
        { glyphs.addLineOfText (f, digit, at + (cell - plainWidth (digit, f)) / 2.0f, baseline); });
    const juce::Graphics::ScopedSaveState saved (g);
    // This clip cuts text that is too wide; the saved state lifts it again on return.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    glyphs.draw (g);
}
} // namespace kiru::page
