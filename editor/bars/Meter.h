// A bar meter over a level meter's ballistics: one bar per channel (side by side growing upward,
// or stacked growing to the right), an optional caption or value text below, clip lights, ticks
// and a hold line. Its owner writes the members. Message thread only.
#pragma once

#include "core/meters/LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace halvek
{
class Meter : public juce::Component, public juce::SettableTooltipClient
{
public:
    LevelMeter* levelSource = nullptr;     // drawn when kind is 0: linear gains
    LevelMeter* reductionSource = nullptr; // drawn when kind is 1: decibels
    int kind = 0;
    juce::String caption;
    int channels = 2;
    bool horizontal = false;
    bool showValue = false;
    bool showClipLights = false;
    std::function<juce::String (float)> formatter;
    int scale = 0; // 1: linear in decibels between minDb and maxDb; otherwise linear in gain
    float minDb = -60.0f;
    float maxDb = 0.0f;
    std::vector<float> ticks;

    // Highest level per channel since the last click; the hold line while the source keeps no holds.
    std::vector<float> highest;

    // Where a channel's value lies along the bar, 0..1.
    float positionOf (float value) const;
    float decibelPosition (float db) const;
    juce::String valueText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    LevelMeter* source() const { return kind == 1 ? reductionSource : levelSource; }
};
} // namespace halvek
