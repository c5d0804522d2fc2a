// A line of text of the skin: centred, shortened with an ellipsis when it does not fit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace halvek::drums::skin
{
class TextLabel : public juce::Component
{
public:
    TextLabel (juce::Font font, juce::Colour colour);

    juce::Font font;
    juce::Colour colour;
    std::string text;

    // Repaints only on change.
    void setText (const std::string& newText);

    void paint (juce::Graphics&) override;
};
} // namespace halvek::drums::skin
