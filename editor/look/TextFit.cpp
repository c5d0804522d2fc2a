// Fitting and drawing single text lines.
#include "editor/look/TextFit.h"

#include <cmath>

namespace halvek
{
namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar)0x2026);
}

// Odd counts favour the start: with n = 5, "abcdefgh" becomes "abc…gh", from a head of 3 and a
// tail of 2.
juce::String shortenMiddle (const juce::String& text, int n)
{
    const int head = (n + 1) / 2;
    const int tail = n - head;
    return text.substring (0, head).trimEnd() + ellipsis + text.substring (text.length() - tail).trimStart();
}

float textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in the glyphs to the end of the line, and true counts whitespace, so trailing
    // blanks widen the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String fitText (const juce::String& text, const juce::Font& font, float width)
{
    if (textWidth (text, font) <= width)
        return text;
    // Counting down makes the first candidate that fits the longest one; the full text has already
    // failed, so the search starts one character shorter.
    for (int n = text.length() - 1; n >= 1; --n)
    {
        const auto candidate = shortenMiddle (text, n);
        if (textWidth (candidate, font) <= width)
            return candidate;
    }
    // Reached even when the ellipsis itself is wider than the width, so callers can get a result
    // that overflows.
    return ellipsis;
}

float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    // With the baseline at 0 and y growing downwards, the top of the H lies at a negative y;
    // negating it gives the height.
    return -outline.getBounds().getY();
}

float textLineBaseline (const juce::Font& font, float y, float height, float pixelScale)
{
    auto baseline = y + height / 2 - font.getHeight() / 2 + font.getAscent();
    // A scale of zero or less leaves the baseline unsnapped, which also keeps the division below
    // away from zero.
    if (pixelScale > 0)
    {
        // Nearest device pixel, exact halves toward zero.
        const auto v = baseline * pixelScale;
        const auto down = std::floor (v);
        // For v = 2.5 the floor 2 is kept; for v = -2.5 the floor is -3, so one is added to give
        // -2.
        auto snapped = v - down > 0.5f ? down + 1 : (v - down < 0.5f ? down : (v > 0 ? down : down + 1));
        baseline = snapped / pixelScale;
    }
    return baseline;
}

void drawTextLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                   float width, float height)
{
    const auto baseline =
        textLineBaseline (font, y, height, g.getInternalContext().getPhysicalPixelScaleFactor());
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    glyphs.draw (g);
}
} // namespace halvek
