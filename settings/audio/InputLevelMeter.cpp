// The input level meter.
#include "settings/audio/InputLevelMeter.h"

#include "editor/look/LookAndFeel.h"
#include "editor/shell/TestId.h"

#include <cmath>

namespace halvek
{
// Converts the audio input's linear level into a count of lit segments and draws them beside a
// text label. A timer polls the level and the mute value, litFor turns the reading into a count,
// and paint draws from the stored count alone. A repaint is asked for only when that count
// changes.
InputLevelMeter::InputLevelMeter (juce::AudioDeviceManager& manager, const juce::Value& m)
    : level (manager.getInputLevelGetter())
{
    mute.referTo (m);
    setTestId (*this, "audio-settings.input-meter");
    setInterceptsMouseClicks (false, false);
    startTimerHz (30);
}

InputLevelMeter::~InputLevelMeter()
{
    stopTimer();
}

int InputLevelMeter::litFor (double value)
{
    // The negated test also catches NaN, so it gives 0 like zero and negative levels and never
    // reaches the logarithm.
    if (!(value > 0.0))
        return 0;
    const double db = std::max (20.0 * std::log10 (value), -60.0);
    // Rounding up lights a segment as soon as the level enters it: 0.1 is -20 dB, 40 / 60 * 16 is
    // 10.67, so 11 light up.
    return juce::jlimit (0, segments, (int)std::ceil ((db + 60.0) / 60.0 * segments));
}

void InputLevelMeter::timerCallback()
{
    int lit = 0;
    if (!(bool)mute.getValue() && level != nullptr)
        lit = litFor (level->getCurrentLevel());
    if (lit != litSegments)
    {
        litSegments = lit;
        repaint();
    }
}

juce::Font InputLevelMeter::font() const
{
    if (auto* product = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
        return product->font (14.0f * product->scale);
    return juce::Font (14.0f);
}

void InputLevelMeter::paint (juce::Graphics& g)
{
    const auto c = findColour (juce::Label::textColourId);
    const auto f = font();
    const float h = f.getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const float labelWidth = std::min (bounds.getWidth(), f.getStringWidthFloat ("Input") + 0.6f * h);
    g.setFont (f);
    g.setColour (c.withAlpha (0.55f));
    g.drawText ("Input", bounds.withWidth (labelWidth), juce::Justification::centredLeft, false);

    const float x = bounds.getX() + labelWidth;
    const float width = bounds.getRight() - x;
    const float r = (float)juce::roundToInt (0.55f * h);
    // The 30 is fifteen gaps of 2 between sixteen segments, so it must change with the segment
    // count: a width of 190 gives segments of 10, the last ending at 190.
    const float segmentWidth = (width - 30.0f) / (float)segments;
    for (int i = 0; i < segments; ++i)
    {
        g.setColour (c.withAlpha (i < litSegments ? 0.85f : 0.12f));
        g.fillRoundedRectangle (x + (float)i * (segmentWidth + 2.0f),
                                bounds.getY() + bounds.getHeight() / 2.0f - r / 2.0f,
                                std::max (segmentWidth, 0.0f), r, 1.0f);
    }
}
} // namespace halvek
