// A number shown as plain text that changes when dragged up and down, in steps of its last
// decimal: the skin's value boxes and the hi-hat controller number.
#pragma once

#include "editor/slider/Slider.h"

#include <functional>
#include <memory>

namespace halvek::drums::skin
{
class ValueBox : public halvek::Slider
{
public:
    ValueBox (juce::Font font, juce::Colour colour, int decimals);
    ~ValueBox() override;

    juce::Font font;
    juce::Colour colour;
    int decimals = 0;
    // The text the box shows for its value (with its unit); when empty, the value itself with
    // `decimals` places. Typing always starts from the plain number.
    std::function<juce::String()> shownText;
    // A double click opens a text field for typing a value (the skin's value boxes); otherwise it
    // returns to the double-click value.
    bool typeable = false;
    std::unique_ptr<juce::TextEditor> editor;

    // Ends typing; with `commit` a typed number becomes the value (limited to the range), as one
    // change with notification.
    void finishTyping (bool commit);

    void paint (juce::Graphics&) override;
    double snapValue (double value, DragMode) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

// The value rounded to `decimals` places, halves away from zero, never "-0".
double roundedTo (double value, int decimals);
// The rounded value written with exactly `decimals` decimals, never with a minus zero.
juce::String decimalText (double value, int decimals);
} // namespace halvek::drums::skin
