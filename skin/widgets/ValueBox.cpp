// Text and snapping of the value box.
#include "skin/widgets/ValueBox.h"

#include <cmath>

namespace halvek::drums::skin
{
double roundedTo (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    const double rounded = std::round (value * scale) / scale; // std::round takes halves away from zero
    return rounded == 0.0 ? 0.0 : rounded;
}

juce::String decimalText (double value, int decimals)
{
    return juce::String (roundedTo (value, decimals), decimals);
}

ValueBox::ValueBox (juce::Font f, juce::Colour c, int places)
    : halvek::Slider (LinearBarVertical, NoTextBox), font (f), colour (c), decimals (places)
{
    setMouseDragSensitivity (200);
}

void ValueBox::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (decimalText (getValue(), decimals), getLocalBounds(), juce::Justification::centred, false);
}

double ValueBox::snapValue (double value, DragMode)
{
    return roundedTo (value, decimals);
}
} // namespace halvek::drums::skin
