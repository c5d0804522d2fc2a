// The groove tempo as a whole number followed by "BPM": dragged up and down, typed into after a
// double click, and blinking twice when the tempo changes from outside. Message thread only.
#pragma once

#include "editor/slider/Slider.h"

#include <functional>
#include <memory>

namespace halvek::drums::skin
{
class TempoBox : public halvek::Slider, public juce::KeyListener, private juce::Timer
{
public:
    TempoBox (juce::Font font, juce::Colour colour, juce::Colour blinkColour);
    ~TempoBox() override;

    juce::Font font;
    juce::Colour colour;
    juce::Colour blinkColour;
    bool active = true;
    bool ownTempo = false;
    bool initialised = false;
    double blinkStart = -1e9;
    std::unique_ptr<juce::TextEditor> editor;
    // Milliseconds of the high-resolution counter; replaceable for tests.
    std::function<double()> now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    static constexpr double blinkLength = 480.0;

    // Per editor tick: enabled while the groove does not follow the host tempo, active while a
    // groove is loaded, ownTempo while it plays at its own tempo, and the tempo it plays at. An
    // outside value never overrides a drag or typing.
    void update (bool enabled, bool active, bool ownTempo, double bpm);
    // Ends typing; with `commit` a positive typed number becomes the value (clamped, whole).
    void finishTyping (bool commit);

    // The colour the number is drawn in now.
    juce::Colour currentColour() const;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    using halvek::Slider::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

private:
    void timerCallback() override;
};
} // namespace halvek::drums::skin
