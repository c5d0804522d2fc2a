// Level-meter drawing of the header, in the look's own colours.
#include "editor/look/LookAndFeel.h"

namespace halvek
{
void LookAndFeel::drawMeterCell (juce::Graphics& g, bool lit, juce::Rectangle<float> area)
{
    g.setColour (findColour (lit ? (int)meterClipColourId : (int)juce::Slider::backgroundColourId));
    g.fillRect (area);
}

void LookAndFeel::drawMeterScaleLine (juce::Graphics& g, bool vertical, juce::Rectangle<float> area, float proportion)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.25f));
    if (vertical)
    {
        const auto y = area.getBottom() - proportion * area.getHeight();
        g.drawLine (area.getX(), y, area.getRight(), y, 1.0f);
    }
    else
    {
        const auto x = area.getX() + proportion * area.getWidth();
        g.drawLine (x, area.getY(), x, area.getBottom(), 1.0f);
    }
}

void LookAndFeel::drawLevel (juce::Graphics& g, MeterZones zones, bool vertical, juce::Rectangle<float> area,
                             float level, int lowId)
{
    // A span [from, to] of the bar's proportion, from the left or up from the bottom.
    const auto fillSpan = [&] (float from, float to, int colourId)
    {
        g.setColour (findColour (colourId));
        if (vertical)
            g.fillRect (area.getX(), area.getBottom() - to * area.getHeight(), area.getWidth(),
                        (to - from) * area.getHeight());
        else
            g.fillRect (area.getX() + from * area.getWidth(), area.getY(), (to - from) * area.getWidth(),
                        area.getHeight());
    };
    if (!zones.enabled)
    {
        if (level > 0)
            fillSpan (0, level, lowId);
        return;
    }
    if (const auto low = juce::jmin (level, zones.warn); low > 0)
        fillSpan (0, low, lowId);
    if (const auto top = juce::jmin (level, zones.over); level > zones.warn && zones.warn < top)
        fillSpan (zones.warn, top, meterWarnColourId);
    if (level > zones.over)
        fillSpan (zones.over, level, meterOverColourId);
}

void LookAndFeel::drawMeterLevel (juce::Graphics& g, MeterZones zones, bool vertical, juce::Rectangle<float> area,
                                  float level)
{
    drawLevel (g, zones, vertical, area, level, meterLowColourId);
}

void LookAndFeel::drawMeterLevelAccent (juce::Graphics& g, MeterZones zones, bool vertical,
                                        juce::Rectangle<float> area, float level)
{
    drawLevel (g, zones, vertical, area, level, meterAccentColourId);
}

void LookAndFeel::drawMeterGraticule (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const float r = juce::jmin (area.getWidth(), area.getHeight()) / 2 - 1;
    const auto colour = findColour (graticuleColourId);
    g.setColour (colour.withAlpha (0.35f));
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 1.0f);
    g.drawLine (c.x, c.y - r, c.x, c.y + r, 1.0f);
    g.drawLine (c.x - r, c.y, c.x + r, c.y, 1.0f);
    const float d = r * 0.70710677f;
    g.setColour (colour.withAlpha (0.2f));
    g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 1.0f);
    g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 1.0f);
}
} // namespace halvek
