// Tabular figures by digit cells.
#include "settings/card/TabularText.h"

namespace halvek
{
namespace
{
// Measures and draws a line of text through one shared layout pass, layOut, which walks the text
// and hands each placed piece to a callback. Measuring passes a callback that does nothing and
// keeps the returned width; drawing measures first to find the left edge, then lays out again to
// collect glyphs, so both agree on every position.
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

float digitCell (const juce::Font& font)
{
    float widest = 0.0f;
    for (char d = '0'; d <= '9'; ++d)
        widest = juce::jmax (widest, font.getStringWidthFloat (juce::String::charToString (d)));
    return widest;
}

// Calls place (run, x, width) for each run of non-digits and each single digit, left to right, and
// answers the total width.
template <typename Place> float layOut (const juce::Font& font, const juce::String& text, Place&& place)
{
    const float cell = digitCell (font);
    float x = 0.0f;
    juce::String run;
    const auto flush = [&]
    {
        if (run.isEmpty())
            return;
        const float w = font.getStringWidthFloat (run);
        place (run, x, w);
        x += w;
        run.clear();
    };
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!isDigit (c))
        {
            run << juce::String::charToString (c);
            continue;
        }
        flush();
        const auto digit = juce::String::charToString (c);
        const float w = font.getStringWidthFloat (digit);
        // A narrow digit is centred: in a cell of 8, a digit 5 wide starts 1.5 in, while x still
        // moves on by 8.
        place (digit, x + (cell - w) / 2.0f, w);
        x += cell;
    }
    // Text that ends in non-digits still has a run waiting here; without this it would be neither
    // placed nor counted.
    flush();
    return x;
}
} // namespace

float tabularWidth (const juce::Font& font, const juce::String& text)
{
    return layOut (font, text, [] (const juce::String&, float, float) {});
}

void drawTabular (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                  juce::Rectangle<float> area, juce::Justification justification)
{
    const float width = tabularWidth (font, text);
    float left = area.getX();
    if (justification.testFlags (juce::Justification::right))
        left = area.getRight() - width;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = area.getCentreX() - width / 2.0f;
    // Glyphs are placed by their baseline: with the centre at 20, height 16 and ascent 12 it lies
    // at 20 - 8 + 12 = 24.
    const float baseline = area.getCentreY() - font.getHeight() / 2.0f + font.getAscent();
    juce::GlyphArrangement glyphs;
    layOut (font, text,
            [&] (const juce::String& piece, float x, float)
            { glyphs.addLineOfText (font, piece, left + x, baseline); });
    glyphs.draw (g);
}
} // namespace halvek
