// The bar meter's positions, drawing and reset click.
#include "editor/bars/Meter.h"

#include <cmath>

namespace halvek
{
namespace
{
// Turns each channel's level into a position from 0 to 1 along its bar and draws bar, peak line,
// ticks and clip light from it. Here a linear gain becomes decibels with a floor of -120, which
// also keeps zero away from log10. positionOf chooses the conversion: with kind 1 the values
// already are decibels, otherwise they are gains. The peaks in highest are gathered by paint
// itself, so a level that comes and goes between two paints is not in them, and a click clears
// them.
float gainDb (float v)
{
    return v <= 0.0f ? -120.0f : juce::jmax (-120.0f, 20.0f * std::log10 (v));
}
} // namespace

float Meter::decibelPosition (float db) const
{
    // Scale 1 is even in decibels: from -60 to 0, a level of -15 sits at 0.75. An empty or
    // reversed range answers 0 instead of dividing by zero.
    if (scale == 1)
        return maxDb > minDb ? juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb)) : 0.0f;
    const float top = std::pow (10.0f, maxDb / 20.0f);
    // Other scales are even in amplitude, relative to the gain of maxDb: with maxDb 0, -20 dB sits
    // at 0.1.
    return juce::jlimit (0.0f, 1.0f, std::pow (10.0f, db / 20.0f) / (top > 0.0f ? top : 1.0f));
}

float Meter::positionOf (float value) const
{
    if (kind == 1)
        return decibelPosition (value);
    if (scale == 1)
        return decibelPosition (gainDb (value));
    const float top = std::pow (10.0f, maxDb / 20.0f);
    return juce::jlimit (0.0f, 1.0f, value / (top > 0.0f ? top : 1.0f));
}

juce::String Meter::valueText() const
{
    // Starting from 0 means the result is never negative, also for kind 1.
    float h = 0.0f;
    for (auto v : highest)
        h = juce::jmax (h, v);
    if (kind == 1)
        return juce::String (h, 1) + " dB";
    if (formatter)
        return formatter (h);
    // Zero is ruled out before log10 is called. A gain of 0.5 reads "-6.0 dB", and anything at or
    // below -119.9 dB reads "-inf".
    if (h > 0.0f && 20.0f * std::log10 (h) > -119.9f)
        return juce::String (20.0f * std::log10 (h), 1) + " dB";
    return "-inf";
}

void Meter::paint (juce::Graphics& g)
{
    auto* meter = source();
    if (meter != nullptr)
    {
        // Follows the source's channel count: added channels start at 0, and dropped ones lose
        // their peak.
        highest.resize ((std::size_t) meter->channels(), 0.0f);
        for (int i = 0; i < meter->channels(); ++i)
            highest[(std::size_t) i] = juce::jmax (highest[(std::size_t) i], meter->levels[(std::size_t) i]);
    }

    const auto& look = getLookAndFeel();
    auto area = getLocalBounds().reduced (2);
    // A vertical meter gives up this band even with no text to show, so its bars keep their height
    // when a caption appears. A horizontal one gives it up only for a caption or value.
    if (! horizontal || caption.isNotEmpty() || showValue)
    {
        const auto band = area.removeFromBottom (juce::jmin (area.getHeight(), 14));
        const auto text = caption.isNotEmpty() ? caption : (showValue && meter != nullptr ? valueText() : juce::String());
        if (text.isNotEmpty())
        {
            g.setColour (look.findColour (juce::Label::textColourId).withAlpha (0.6f));
            g.setFont (juce::Font (11.0f));
            g.drawText (text, band, juce::Justification::centred, true);
        }
    }
    if (meter == nullptr || channels < 0)
        return;
    const int n = juce::jmin (meter->channels(), channels);
    // The cell sizes below divide by n.
    if (n == 0)
        return;

    // A transparent colour would make the bar invisible, so a fixed one replaces it.
    const auto levelColour = findColour (0x2000002, true).isTransparent() ? juce::Colour (0xff3fb36d) : findColour (0x2000002, true);
    for (int i = 0; i < n; ++i)
    {
        juce::Rectangle<int> cell;
        // Multiplying before dividing spreads the rounding: 20 pixels for 3 channels give cells 6
        // high that start at 0, 6 and 13.
        if (horizontal)
            cell = area.withHeight (area.getHeight() / n).withY (area.getY() + i * area.getHeight() / n);
        else
            cell = area.withWidth (area.getWidth() / n).withX (area.getX() + i * area.getWidth() / n);
        auto bar = cell.reduced (1).toFloat();
        if (showClipLights)
        {
            const float length = horizontal ? bar.getWidth() : bar.getHeight();
            const float strip = juce::jmin (length, 5.0f);
            // The light sits at the end the bar grows towards: right when horizontal, bottom for
            // kind 1, otherwise top. It is cut off before the level is drawn, so a full bar never
            // covers it.
            const auto lamp = horizontal ? bar.removeFromRight (strip) : (kind == 1 ? bar.removeFromBottom (strip) : bar.removeFromTop (strip));
            horizontal ? bar.removeFromRight (1.0f) : (kind == 1 ? bar.removeFromBottom (1.0f) : bar.removeFromTop (1.0f));
            const bool clipped = isEnabled() && meter->clipFlags[(std::size_t) i] != 0;
            g.setColour (clipped ? juce::Colour (0xffe5534b) : look.findColour (juce::Slider::backgroundColourId));
            g.fillRect (lamp.reduced (0.5f));
        }
        g.setColour (look.findColour (juce::Slider::backgroundColourId));
        g.fillRect (bar);

        // The part of the bar filled at position p. In a vertical bar 100 high, 0.25 covers the
        // top 25 for kind 1, which hangs down, and the bottom 25 otherwise.
        const auto along = [&] (float p)
        {
            if (horizontal)
                return bar.withWidth (bar.getWidth() * p);
            if (kind == 1)
                return bar.withHeight (bar.getHeight() * p);
            return bar.withTrimmedTop (bar.getHeight() * (1.0f - p));
        };
        const auto colour = isEnabled() ? levelColour : levelColour.withSaturation (0.0f).withMultipliedBrightness (0.7f);
        g.setColour (colour);
        g.fillRect (along (positionOf (meter->levels[(std::size_t) i])));

        // Without the source's own hold, the line marks the highest level painted since the last
        // click.
        const float hold = meter->holdOn ? meter->holds[(std::size_t) i] : highest[(std::size_t) i];
        const auto held = along (positionOf (hold));
        g.setColour (isEnabled() ? colour.brighter (0.4f) : colour.brighter (0.25f));
        if (horizontal)
            g.fillRect (held.getRight() - 1.0f, bar.getY(), 1.0f, bar.getHeight());
        else
            g.fillRect (bar.getX(), kind == 1 ? held.getBottom() - 1.0f : held.getY(), bar.getWidth(), 1.0f);

        g.setColour (look.findColour (juce::Label::textColourId).withAlpha (0.25f));
        for (const float t : ticks)
        {
            // Ticks are in decibels for either kind, so they skip positionOf.
            const auto mark = along (decibelPosition (t));
            if (horizontal)
                g.fillRect (mark.getRight(), bar.getY(), 1.0f, bar.getHeight());
            else
                g.fillRect (bar.getX(), mark.getY(), bar.getWidth(), 1.0f);
        }
    }
}

void Meter::mouseDown (const juce::MouseEvent&)
{
    // Clears the peaks kept here and the clip record in the source, so another view of the same
    // source loses its clip lights too. The source's holds are left alone.
    std::fill (highest.begin(), highest.end(), 0.0f);
    if (auto* meter = source())
    {
        std::fill (meter->clipFlags.begin(), meter->clipFlags.end(), std::uint8_t (0));
        std::fill (meter->clipCounts.begin(), meter->clipCounts.end(), 0);
    }
    repaint();
}
} // namespace halvek
