// The product slider: a juce::Slider with two fields the look reads when it draws it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class Slider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    // The values run the other way; the look mirrors the drawn position.
    bool inverted = false;
    // Proportion of the range at which a bipolar slider's fill starts; negative: none.
    float origin = -1.0f;
};
} // namespace halvek
