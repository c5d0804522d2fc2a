// A number shown as plain text that changes when dragged up and down, in steps of its last
// decimal: the skin's value boxes and the hi-hat controller number.
#pragma once

#include "editor/slider/Slider.h"

namespace halvek::drums::skin
{
class ValueBox : public halvek::Slider
{
public:
    ValueBox (juce::Font font, juce::Colour colour, int decimals);

    juce::Font font;
    juce::Colour colour;
    int decimals = 0;

    void paint (juce::Graphics&) override;
    double snapValue (double value, DragMode) override;
};

// The value rounded to `decimals` places, halves away from zero, never "-0".
double roundedTo (double value, int decimals);
// The rounded value written with exactly `decimals` decimals, never with a minus zero.
juce::String decimalText (double value, int decimals);
} // namespace halvek::drums::skin
