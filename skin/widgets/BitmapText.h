// Text drawn from a glyph strip of the skin: one horizontal strip whose top band carries a red
// marker pixel at the left edge of each glyph, glyph k being character code k. The text shrinks
// to fit its width (never grows) and is centred; an empty text shows the placeholder dimmed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace halvek::drums::skin
{
class BitmapText : public juce::Component
{
public:
    // `scale` is image pixels per layout unit, at least 1; rows 0..scale-1 are the marker band.
    BitmapText (juce::Image image, int scale);

    struct Glyph
    {
        int x = 0;
        int width = 0;
    };

    juce::Image image;
    int scale = 1;
    std::vector<int> markers; // glyph starts, then the strip's width
    std::string text;
    std::string placeholder;

    // Both repaint only on change.
    void setText (const std::string& newText);
    void setPlaceholder (const std::string& newPlaceholder);

    // The glyphs of the text (else of the placeholder), characters without a glyph skipped.
    std::vector<Glyph> glyphs() const;

    void paint (juce::Graphics&) override;
};

// Code points of UTF-8 text; a malformed sequence or a code point above 255 gives 63 ("?").
std::vector<int> latinCodes (const std::string& text);
} // namespace halvek::drums::skin
