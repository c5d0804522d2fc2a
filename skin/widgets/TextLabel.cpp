// Drawing of the plain text label.
#include "skin/widgets/TextLabel.h"

namespace halvek::drums::skin
{
// Draws one stored line of text, held as UTF-8 and converted to a JUCE string at each paint, and
// lets mouse clicks through to whatever lies below it.
TextLabel::TextLabel (juce::Font f, juce::Colour c) : font (f), colour (c)
{
    setInterceptsMouseClicks (false, false);
}

void TextLabel::setText (const std::string& newText)
{
    if (text == newText)
        return;
    text = newText;
    repaint();
}

void TextLabel::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (juce::String::fromUTF8 (text.c_str()), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace halvek::drums::skin
