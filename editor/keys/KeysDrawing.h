// The figures the keys strip draws: the hi-hat icon, the kind icons of the keys, the magnifier,
// and the colour helpers the keys and controls share.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::keys
{
// Mixed toward opaque white by a (0..1).
juce::Colour towardWhite (juce::Colour c, float a);
// The hi-hat figure, 16 x 26, centred in the box and opened by o (0..1).
juce::Path hihatIcon (juce::Rectangle<float> box, float opening);
// A key's kind icon (kind 3 the pedal, opened by `opening`; others a drum figure) fitted in the area.
void drawKindIcon (juce::Graphics&, int kind, juce::Rectangle<float> area, juce::Colour colour, float opening);
void drawMagnifier (juce::Graphics&, juce::Rectangle<int> area);
// A bold font of a height, the same face everywhere in the strip.
juce::Font boldFont (float height);
} // namespace halvek::drums::keys
