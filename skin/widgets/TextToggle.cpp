// Drawing of the text toggle and the veil.
#include "skin/widgets/TextToggle.h"

namespace halvek::drums::skin
{
// Draws a flat button whose fill follows the pointer, a press taking precedence over a hover, and
// whose text follows the toggle state; Veil simply fills itself with its colour.
TextToggle::TextToggle (const juce::String& t, const juce::String& on, juce::Font f, juce::Colour c)
    : juce::Button (t), text (t), textOn (on.isEmpty() ? t : on), font (f), colour (c)
{
}

void TextToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The box is inset half a pixel on each side: 40 x 20 gives 0.5 to 39.5 across. The size is
    // held at zero or more for a component without area.
    auto r = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    r.setSize (std::max (0.0f, r.getWidth() - 1.0f), std::max (0.0f, r.getHeight() - 1.0f));
    g.setColour (juce::Colour (down ? 0xff505050 : highlighted ? 0xff3c3c3c : 0xff2c2c2c));
    g.fillRect (r);
    g.setColour (colour.withMultipliedAlpha (0.6f));
    g.drawRect (r, 1.0f);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (getToggleState() ? textOn : text, getLocalBounds(), juce::Justification::centred, true);
}

Veil::Veil (juce::Colour c) : colour (c) {}

void Veil::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
} // namespace halvek::drums::skin
