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
} // namespace halvek::drums::skin
