// A drawn level meter: one or two bars of lit pixels with optional ladder lines behind them and
// peak marks that hold, then fall at 60 pixels per second.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::skin
{
class BarMeter : public juce::Component
{
public:
    // `peakHoldMs` 0 means no peak marks; a vertical meter always grows from the bottom.
    BarMeter (juce::Colour fill, juce::Colour ladder, double peakHoldMs, bool horizontal, bool fromRight);

    juce::Colour fill;
    juce::Colour ladder;
    double peakHoldMs = 0.0;
    float peak[2] = { 0.0f, 0.0f };
    double peakTime[2] = { 0.0, 0.0 };
    double decayTime[2] = { 0.0, 0.0 };
    int lit[2] = { 0, -1 }; // the right one is -1 for a one-bar meter
    bool horizontal = false;
    bool fromRight = false;

    // Lit lengths in pixels (right -1 for one bar) at `nowMs`; repaints only when a length or a
    // rounded peak changed.
    void setLevels (int left, int right, double nowMs);

    void paint (juce::Graphics&) override;

private:
    void follow (int side, int length, double nowMs);
    void paintColumn (juce::Graphics&, int x, int width, int length, int peakAt) const;
};
} // namespace halvek::drums::skin
