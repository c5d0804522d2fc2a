// A knob or fader drawn from a filmstrip: the frame follows the value's proportion (mirrored when
// inverted), greyed while disabled. An optional taper maps values to proportions by a power, or
// by decibels with a unity gain and a floor. A popup-menu click goes to the parent instead of
// dragging.
#pragma once

#include "editor/slider/Slider.h"
#include "skin/sheets/ScaledSheet.h"

#include <memory>

namespace halvek::drums::skin
{
class SheetSlider : public halvek::Slider
{
public:
    SheetSlider (std::shared_ptr<ScaledSheet> sheet, int frames, SliderStyle style);

    std::shared_ptr<ScaledSheet> sheet;
    int frames = 1;
    double power = 0.0;
    double unity = 1.0;
    double floor = 0.0;
    double skew = 0.0;
    bool popupPressed = false;

    // Stores the taper (floor kept in 0..0.99). A decibel taper steps by 0.5 (fine 0.1) value
    // units on keys and wheel; any other by 1% of the travel.
    void setTaper (double power, double unity, double floor, double skew);

    // The frame shown for the current value.
    int currentFrame();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
};
} // namespace halvek::drums::skin
