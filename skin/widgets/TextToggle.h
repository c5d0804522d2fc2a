// A skin button without art: a flat box with a text, another text while it is on. Its toggle
// state is set by its owner; a click only reports.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::skin
{
class TextToggle : public juce::Button
{
public:
    // An empty `textOn` shows `text` in both states.
    TextToggle (const juce::String& text, const juce::String& textOn, juce::Font font, juce::Colour colour);

    juce::String text;
    juce::String textOn;
    juce::Font font;
    juce::Colour colour;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A rectangle of one colour.
class Veil : public juce::Component
{
public:
    explicit Veil (juce::Colour colour);

    juce::Colour colour;

    void paint (juce::Graphics&) override;
};
} // namespace halvek::drums::skin
