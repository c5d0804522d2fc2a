// Drawing of buttons, toggles, combo boxes, labels, sliders and tooltips.
#include "editor/look/LookAndFeel.h"

#include "editor/slider/Slider.h"

#include <cmath>

namespace halvek
{
namespace
{
// Disabled controls (a disabled ancestor counts) draw inside a layer at 40 % opacity, ended also
// when drawing throws.
class DisabledLayer
{
public:
    DisabledLayer (juce::Graphics& g, const juce::Component& c) : graphics (g), active (!c.isEnabled())
    {
        if (active)
            graphics.beginTransparencyLayer (0.4f);
    }
    ~DisabledLayer()
    {
        if (active)
            graphics.endTransparencyLayer();
    }

private:
    juce::Graphics& graphics;
    const bool active;
};

// Round to nearest, exact halves to even.
int roundEven (float v)
{
    return (int)std::nearbyint (v);
}

float brightness (juce::Colour c)
{
    const auto r = c.getFloatRed(), gr = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

const Slider* productSlider (const juce::Slider& s)
{
    return dynamic_cast<const Slider*> (&s);
}
} // namespace

juce::Colour buttonTint (juce::Colour c, bool highlighted, bool down)
{
    if (!down && !highlighted)
        return c;
    const float amount = down ? 0.28f : 0.12f;
    return brightness (c) > 0.5f ? c.darker (amount) : c.brighter (amount);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool down)
{
    const DisabledLayer layer (g, button);
    auto r = button.getLocalBounds().toFloat();
    r = {r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f)};
    g.setColour (buttonTint (background, highlighted, down));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (button.findColour (juce::ComboBox::outlineColourId).withAlpha (0.4f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const DisabledLayer layer (g, button);
    const bool on = button.getToggleState();
    const auto text = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    const auto back = buttonTint (button.findColour (on ? juce::TextButton::buttonOnColourId
                                                        : juce::TextButton::buttonColourId),
                                  highlighted, down);
    g.setColour (readableOn (text, back));
    const auto f = getTextButtonFont (button, button.getHeight());
    g.setFont (f);
    const int width = button.getWidth(), height = button.getHeight();
    const int yIndent = juce::jmin (4, roundEven (0.3f * (float)height));
    const int corner = juce::jmin (width, height) / 2;
    const int fontHeight = roundEven (f.getHeight() * 0.6f);
    const int left = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - left - right;
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), left, yIndent, textWidth, height - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const DisabledLayer layer (g, button);
    const float s = (float)juce::jmin (button.getHeight(), 18);
    const float y0 = ((float)button.getHeight() - s) / 2;
    const juce::Rectangle<float> box (0.0f, y0, s, s);
    g.setColour (button.findColour (juce::ToggleButton::tickDisabledColourId));
    g.fillRoundedRectangle (box, 3.0f);
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    if (button.getToggleState())
    {
        g.setColour (tick);
        const auto inner = juce::jmax (s - 6.0f, 0.0f);
        g.fillRoundedRectangle (3.0f, y0 + 3.0f, inner, inner, 1.8f);
    }
    if (highlighted)
    {
        g.setColour (tick.withAlpha (0.3f));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (font (13.0f * scale));
    const int shift = (int)s + 6;
    auto area = button.getLocalBounds();
    area = {area.getX() + shift, area.getY(), juce::jmax (0, area.getWidth() - shift), area.getHeight()};
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const DisabledLayer layer (g, box);
    const juce::Rectangle<float> r (0.5f, 0.5f, (float)juce::jmax (width - 1, 0), (float)juce::jmax (height - 1, 0));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    juce::Path arrow;
    const float w = (float)width, h = (float)height;
    arrow.addTriangle (w - 16, h / 2 - 2.5f, w - 8, h / 2 - 2.5f, w - 12, h / 2 + 3);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (8, 1, juce::jmax (0, box.getWidth() - 34), juce::jmax (0, box.getHeight() - 2));
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const DisabledLayer layer (g, label);
    if (label.isBeingEdited())
        return juce::LookAndFeel_V4::drawLabel (g, label);
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    g.setColour (label.findColour (juce::Label::textColourId));
    auto f = font (13.0f * scale);
    const auto& props = label.getProperties();
    if ((bool)props["lcHeading"])
        f = strongFont (13.0f * scale + 2.0f);
    if ((bool)props["lcOwnFont"])
        f = label.getFont();
    g.setFont (f);
    auto area = label.getLocalBounds();
    auto justification = label.getJustificationType();
    if (auto* attached = label.getAttachedComponent(); attached != nullptr && label.isAttachedOnLeft())
    {
        area.removeFromRight (juce::jmin (area.getWidth(), 8));
        justification = juce::Justification::centredRight;
    }
    g.drawFittedText (label.getText(), area, justification, 1, 0.1f);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float position, float,
                                    float, juce::Slider::SliderStyle sliderStyle, juce::Slider& slider)
{
    const DisabledLayer layer (g, slider);
    const float x = (float)xi, y = (float)yi, width = (float)wi, height = (float)hi;
    const auto* product = productSlider (slider);
    const bool inverted = product != nullptr && product->inverted;
    const bool vertical = sliderStyle == juce::Slider::LinearVertical || sliderStyle == juce::Slider::LinearBarVertical;
    float p = position;
    if (inverted)
        p = vertical ? y + (y + height) - position : x + (x + width) - position;
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    const auto bar = slider.findColour (juce::Slider::trackColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    juce::Point<float> thumbCentre;
    if (vertical)
    {
        const float cx = x + width / 2;
        g.setColour (background);
        g.fillRoundedRectangle (cx - 2, y, 4, height, 2.0f);
        g.setColour (bar);
        if (inverted)
            g.fillRoundedRectangle (cx - 2, y, 4, p - y, 2.0f);
        else
            g.fillRoundedRectangle (cx - 2, p, 4, y + height - p, 2.0f);
        thumbCentre = {cx, p};
    }
    else
    {
        const float cy = y + height / 2;
        g.setColour (background);
        g.fillRoundedRectangle (x, cy - 2, width, 4, 2.0f);
        g.setColour (bar);
        if (inverted)
            g.fillRoundedRectangle (p, cy - 2, x + width - p, 4, 2.0f);
        else
            g.fillRoundedRectangle (x, cy - 2, p - x, 4, 2.0f);
        thumbCentre = {p, cy};
    }
    g.setColour (thumb);
    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (thumbCentre));
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                    float start, float end, juce::Slider& slider)
{
    const DisabledLayer layer (g, slider);
    const auto* product = productSlider (slider);
    const bool inverted = product != nullptr && product->inverted;
    if (inverted)
        proportion = 1.0f - proportion;
    const juce::Rectangle<float> area ((float)x + 4, (float)y + 4, (float)juce::jmax (width - 8, 0),
                                       (float)juce::jmax (height - 8, 0));
    const float R = juce::jmin (area.getWidth(), area.getHeight()) / 2;
    const float t = juce::jmax (0.12f * R, 2.0f);
    const float A = R - t / 2;
    const auto centre = area.getCentre();

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (juce::Rectangle<float> (2 * R - 2 * t, 2 * R - 2 * t).withCentre (centre));
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    strokeArc (g, centre.x, centre.y, A, start, end, t);

    const float v = start + proportion * (end - start);
    const bool bipolar = product != nullptr && product->arcOrigin >= 0.0f;
    const float a = bipolar ? start + (inverted ? 1.0f - product->arcOrigin : product->arcOrigin) * (end - start) : v;
    const float lo = juce::jmin (a, v);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    if (lo > start)
    {
        g.setColour (fill);
        strokeArc (g, centre.x, centre.y, A, start, lo, t);
    }
    if (bipolar)
    {
        if (std::abs (a - v) > 0.001f)
        {
            g.setColour (fill.withAlpha (0.45f));
            strokeArc (g, centre.x, centre.y, A, lo, juce::jmax (a, v), t);
        }
        juce::Path mark;
        mark.addRoundedRectangle (-0.35f * t, -(A + t / 2), 0.7f * t, t, 0.35f * t);
        g.setColour (thumb);
        g.fillPath (mark, juce::AffineTransform::rotation (a).translated (centre));
    }
    const float K = juce::jmax (0.1f * R, 2.0f);
    juce::Path pointer;
    pointer.addRoundedRectangle (-K / 2, t - R, K, R / 2, K / 2);
    g.setColour (thumb);
    g.fillPath (pointer, juce::AffineTransform::rotation (v).translated (centre));
}

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text)
{
    // JUCE 7 has no OpenType feature switch for tabular figures; the tooltip sets digits as the face gives them.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, font (tooltipFontSize * scale), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    layout.createLayout (s, 280.0f * scale);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> P,
                                                    juce::Rectangle<int> A)
{
    const auto layout = tooltipLayout (text);
    const int w = (int)std::ceil (layout.getWidth() + 16.0f * scale);
    const int h = (int)std::ceil (layout.getHeight() + 8.0f * scale);
    const int gap = roundEven (12.0f * scale);
    int x = P.x > A.getX() + A.getWidth() / 2 ? P.x - gap - w : P.x + gap;
    int y = P.y > A.getY() + A.getHeight() / 2 ? P.y - gap - h : P.y + gap;
    x = juce::jlimit (A.getX(), A.getX() + juce::jmax (A.getWidth() - w, 0), x);
    y = juce::jlimit (A.getY(), A.getY() + juce::jmax (A.getHeight() - h, 0), y);
    return {x, y, juce::jmin (w, A.getWidth()), juce::jmin (h, A.getHeight())};
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, (float)width, (float)height);
    const float corner = cornerRadius * scale, b = borderThickness * scale;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (r, corner);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (r.reduced (b / 2), corner, b);
    tooltipLayout (text).draw (g, {8.0f * scale, 4.0f * scale, juce::jmax ((float)width - 16.0f * scale, 0.0f),
                                   juce::jmax ((float)height - 8.0f * scale, 0.0f)});
}

void LookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
} // namespace halvek
