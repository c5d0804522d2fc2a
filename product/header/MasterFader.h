// The product's master fader: a horizontal slider whose upper half of travel covers the last 24 dB
// of its range, drawn as a dark track holding the output meter's two bars, the zero mark, the
// value's fill, the clip lamp and the thumb. The header stores what it shows.
#pragma once

#include "core/meters/LevelMeter.h"
#include "editor/slider/Slider.h"

#include <utility>

namespace kiru
{
class MasterFader : public halvek::Slider
{
public:
    MasterFader();

    halvek::LevelMeter* meter = nullptr;
    std::pair<float, float> shownLengths{0.0f, 0.0f}; // pixels
    bool clipLit = false;
    juce::String valueText;
    bool valueShown = false;
    bool pressLatch = false;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // The bar lengths, in pixels, of the meter's first two channels under this fader's taper.
    std::pair<float, float> meterLengths();

    void paint (juce::Graphics& g) override;
};
} // namespace kiru
