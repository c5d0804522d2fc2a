// The product's one slider type: drags are relative and scaled to the track, a modifier gives fine
// control, an option-click resets, a command-and-control press does nothing, the wheel moves in
// notches and the arrow keys step by a set amount. Drawing is the look's or the derived type's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace halvek
{
class Slider : public juce::Slider
{
public:
    Slider (SliderStyle style, TextEntryBoxPosition textBox);

    float fineFactor = 0.25f;    // pointer movement multiplier in fine mode
    double stepSize = 0.0;       // one arrow press or wheel notch; 0 means 1% of the travel
    double fineStepSize = 0.0;   // the step in fine mode when stepSize is above 0
    float wheelRemainder = 0.0f; // notches not yet turned into steps
    float jumpThreshold = 0.0f;  // pixels from the thumb beyond which a press jumps; 0 disables
    float trackLength = 0.0f;    // pixels scaling drags of linear sliders; 0 takes the look's
    float dragSensitivity = 0.6f;
    float arcOrigin = -1.0f;
    bool inverted = false;
    bool swallowedPress = false;
    bool resetPress = false;
    juce::Point<float> virtualPosition;
    juce::Point<float> lastPointer;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The track along the drag axis in local pixels; a vertical track starts at its bottom.
    virtual std::pair<float, float> trackSpan() const;
    // The value `steps` notches from `from`, snapped to the range; the slider is not changed.
    double stepValue (int steps, bool fine, double from) const;

private:
    bool isLinear() const;
    bool isBar() const;
    juce::Rectangle<int> trackBounds() const;
    void jumpToPointer (const juce::MouseEvent&);
    double snapped (double value) const;
    bool handleRangeKey (const juce::KeyPress&);
};
} // namespace halvek
