// Header buttons: a button base that a key (return, space) clicks and that ignores a press with
// control and command both held, and a button drawn as a chevron pointing left, right, up or down.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class Button : public juce::Button
{
public:
    explicit Button (const juce::String& name);

    bool swallowedPress = false;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

class DirectionButton : public Button
{
public:
    enum Direction
    {
        left = 0,
        right = 1,
        up = 2,
        down = 3
    };

    using Button::Button;
    int direction = up;

    // The chevron of the direction inside a box of that size (empty for any other direction).
    static juce::Path chevron (int direction, juce::Rectangle<float> bounds, float& thickness);

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace halvek
