// Menu colours, menu font and typefaces of the skin's look.
#include "skin/widgets/SkinLookAndFeel.h"

namespace halvek::drums::skin
{
namespace
{
// The typeface made from a font file; null when the file is missing, empty or not a font.
juce::Typeface::Ptr typefaceFrom (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return nullptr;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}
} // namespace

SkinLookAndFeel::SkinLookAndFeel()
{
    applyStyle (current);
}

void SkinLookAndFeel::applyStyle (const Style& style)
{
    current = style;
    if (auto face = typefaceFrom (style.font))
        typeface = face;
    if (auto face = typefaceFrom (style.valuePopup.font))
        popupFace = face;
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (style.menuBackground));
    setColour (juce::PopupMenu::textColourId, juce::Colour (style.menuText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (style.menuHighlight));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (style.menuHighlightText));
}

void SkinLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font SkinLookAndFeel::skinFont (float height) const
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

juce::Font SkinLookAndFeel::getPopupMenuFont()
{
    return skinFont (current.menuFontSize);
}

// JUCE 7's LookAndFeel_V4::drawPopupMenuItem: the row less one pixel all round, then less
// min(5, width / 20) at either side, then an icon column as wide as the font may be high (the
// row's inner height / 1.3), the text centred in the height left.
juce::Rectangle<float> SkinLookAndFeel::menuRowTextArea (juce::Rectangle<int> row)
{
    auto r = row.reduced (1);
    r.reduce (juce::jmin (5, row.getWidth() / 20), 0);
    r.removeFromLeft (juce::roundToInt ((float)r.getHeight() / 1.3f));
    return r.toFloat();
}

juce::Font SkinLookAndFeel::menuRowFont (juce::Rectangle<int> row, bool)
{
    auto font = getPopupMenuFont();
    const float most = (float)(row.getHeight() - 2) / 1.3f;
    if (font.getHeight() > most)
        font.setHeight (most);
    return font;
}
} // namespace halvek::drums::skin
