// The master fader's taper, meter bars and drawing.
#include "product/header/MasterFader.h"

#include "product/header/HeaderPalette.h"

#include <cmath>

namespace kiru
{
// Maps decibels to fader travel in two straight pieces that meet at half travel, and draws the
// track with that mapping. The two conversions must stay inverses, or the thumb would jump away
// from the pointer. The meter bars use the same taper, so a level and a fader value of equal
// decibels line up. Painting uses the stored bar lengths and does not measure the meter itself.
MasterFader::MasterFader() : halvek::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox) {}

double MasterFader::valueToProportionOfLength (double value)
{
    const double lo = getMinimum(), hi = getMaximum(), knee = hi - 24.0;
    // A range of 24 dB or less has no lower piece and would divide by zero or run backwards, so
    // the plain slider mapping serves.
    if (lo >= knee)
        return juce::Slider::valueToProportionOfLength (value);
    const double v = juce::jlimit (lo, hi, value);
    // For a range of -60 to 6 the knee is -18: 0 dB lands at 0.5 + 0.5 * 18 / 24 = 0.875, and -39
    // dB at 0.25.
    return v <= knee ? 0.5 * (v - lo) / (knee - lo) : 0.5 + 0.5 * (v - knee) / (hi - knee);
}

double MasterFader::proportionOfLengthToValue (double proportion)
{
    const double lo = getMinimum(), hi = getMaximum(), knee = hi - 24.0;
    // Must be the same test as in the other direction.
    if (lo >= knee)
        return juce::Slider::proportionOfLengthToValue (proportion);
    const double p = juce::jlimit (0.0, 1.0, proportion);
    return p <= 0.5 ? lo + 2.0 * p * (knee - lo) : knee + 2.0 * (p - 0.5) * (hi - knee);
}

std::pair<float, float> MasterFader::meterLengths()
{
    if (meter == nullptr || meter->channels() == 0)
        return {0.0f, 0.0f};
    float lengths[2] = {0.0f, 0.0f};
    const float inner = (float) juce::jmax (0, getWidth() - 2);
    for (int i = 0; i < juce::jmin (2, meter->channels()); ++i)
    {
        const float l = meter->levels[(std::size_t) i];
        // Silence has no logarithm, so it counts as -120 dB.
        const double db = l > 0.0f ? juce::jmax (-120.0, 20.0 * std::log10 ((double) l)) : -120.0;
        // Levels at or below the minimum draw no bar. With that range and 100 inner pixels, a
        // level of 0.5 is about -6 dB and gives 75 pixels.
        if (db > getMinimum())
            lengths[i] = (float) valueToProportionOfLength (juce::jmin (db, getMaximum())) * inner;
    }
    return {lengths[0], lengths[1]};
}

void MasterFader::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const juce::Rectangle<float> t (0.0f, (float) ((getHeight() - 16) / 2), w, 16.0f);
    g.setColour (palette::track);
    g.fillRoundedRectangle (t, 3.0f);
    const float inner = juce::jmax (0.0f, w - 2.0f), ix = t.getX() + 1.0f, iy = t.getY() + 2.0f;

    if (meter != nullptr && meter->channels() > 0)
    {
        const int n = juce::jmin (meter->channels(), 2);
        // The gradient spans the whole track, so a colour marks a level, not a fraction of the
        // bar.
        juce::ColourGradient gradient (juce::Colour (0xff2f9a5c), ix, 0.0f, palette::accent, ix + inner, 0.0f, false);
        gradient.addColour (0.7, juce::Colour (0xff3fb36d));
        g.setGradientFill (gradient);
        // Two bars of 5.5 with a gap of 1 fill 12 pixels; a single bar is 11 high.
        const float barHeight = 11.0f / (float) n;
        const float lengths[2] = {shownLengths.first, shownLengths.second};
        for (int i = 0; i < n; ++i)
            if (lengths[i] > 0.0f)
                g.fillRect (ix, iy + (float) i * (barHeight + 1.0f), lengths[i], barHeight);
    }

    const auto at = [&] (double value)
    { return std::floor (ix + (float) valueToProportionOfLength (juce::jlimit (getMinimum(), getMaximum(), value)) * inner); };
    const float x0 = at (0.0);
    g.setColour (palette::dimText);
    g.fillRect (x0, t.getY() - 3.0f, 1.0f, 3.0f);
    g.fillRect (x0, t.getY() + 16.0f, 1.0f, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillRect (x0, iy, 1.0f, 12.0f);

    const float xv = at (getValue());
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (ix, t.getY(), xv - ix, 16.0f);

    if (clipLit)
    {
        g.setColour (palette::alert);
        g.fillRoundedRectangle (t.getX() + w - 4.0f, t.getY() + 1.0f, 3.0f, 14.0f, 1.5f);
    }
    g.setColour (palette::outline);
    g.drawRoundedRectangle (t.getX() + 0.5f, t.getY() + 0.5f, juce::jmax (0.0f, w - 1.0f), 15.0f, 3.0f, 1.0f);

    g.setColour (isMouseOver (false) || isMouseButtonDown() ? juce::Colours::white : palette::brightText);
    g.fillRect (xv - 1.0f, t.getY(), 3.0f, 16.0f);
}
} // namespace kiru
