// Drawing and state of the product header's buttons.
#include "product/header/HeaderControls.h"

#include "editor/look/TextFit.h"
#include "product/header/HeaderPalette.h"

namespace kiru
{
namespace
{
// Paints the header's buttons from the state that their owner sets on them, such as selected, the
// shown text and attention. KitButton also draws the snapshot slots, while GlyphButton paints the
// frame and colours and asks its subclass for the path, passing 1 or -1 to mirror it. The public
// flags do not repaint by themselves: whoever changes selected or attention must call repaint,
// whereas PresetButton::setText does so itself. The inset helper shrinks a rectangle on each side
// and stops its size at zero, so a tiny button gives no negative width.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float d)
{
    return {r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2.0f * d), juce::jmax (0.0f, r.getHeight() - 2.0f * d)};
}
} // namespace

KitButton::KitButton (const juce::String& kitId) : juce::Button (kitId)
{
    // Only the text is shortened: "TeskGrande" reads "Grande", but the component's name stays the
    // full id, which the header compares with the current kit.
    setButtonText (kitId.startsWith ("Tesk") ? kitId.substring (4) : kitId);
}

void KitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (selected ? palette::selected : palette::raised.brighter (highlighted || down ? 0.08f : 0.0f));
    g.fillRoundedRectangle (b, 3.0f);
    // The underline is 2 pixels high, or less on a lower button, and stops 3 pixels short of each
    // side to clear the rounded corners.
    const float line = juce::jmin (b.getHeight(), 2.0f);
    g.setColour (selected ? palette::accent : palette::rule);
    g.fillRect (b.getX() + 3.0f, b.getBottom() - line, juce::jmax (b.getWidth() - 6.0f, 0.0f), line);
    g.setColour (! isEnabled() ? palette::dimText.withAlpha (0.45f)
                 : selected    ? palette::brightText
                 : highlighted ? palette::normalText
                               : palette::dimText);
    g.setFont (headerFonts::kitButtonFont());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

SlotButton::SlotButton (const juce::String& letter) : KitButton (letter)
{
    // Changes the component's name only; the button still reads the bare letter.
    setName ("Snapshot " + letter);
}

PresetButton::PresetButton() : juce::Button ("Preset") {}

void PresetButton::setText (const juce::String& text)
{
    // The header passes the text on every refresh, so unchanged text must cost no measuring or
    // repaint.
    if (text == shown)
        return;
    shown = text;
    const float width = headerFonts::presetFont().getStringWidthFloat (text);
    // The 60 pixels are the two 30-pixel ends that paintButton keeps free of text: a button 200
    // wide leaves 140, and wider text gets the tooltip.
    setTooltip (width > (float) (getWidth() - 60) ? text : juce::String());
    repaint();
}

void PresetButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto box = inset (getLocalBounds().toFloat(), 0.5f);
    g.setColour (palette::field);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    g.setColour (! isEnabled() ? palette::normalText.withAlpha (0.35f) : highlighted ? palette::brightText : palette::normalText);
    const auto font = headerFonts::presetFont();
    const int middle = juce::jmax (0, getWidth() - 60);
    g.setFont (font);
    g.drawText (halvek::fitText (shown, font, (float) middle), juce::Rectangle<int> (30, 0, middle, getHeight()),
                juce::Justification::centred, false);
}

GlyphButton::GlyphButton (const juce::String& name, int d) : juce::Button (name), direction (d) {}

void GlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = inset (getLocalBounds().toFloat(), 1.0f);
    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.1f : 0.05f));
        g.fillRoundedRectangle (r, 4.0f);
    }
    g.setColour (!isEnabled()  ? palette::normalText.withAlpha (0.35f)
                 : highlighted ? palette::brightText
                               : palette::normalText);
    const juce::Point<float> centre (r.getX() + (r.getWidth() - 16.0f) / 2.0f + 8.0f,
                                     r.getY() + (r.getHeight() - 16.0f) / 2.0f + 8.0f);
    // Direction 0 draws the glyph as designed; any other value mirrors it left to right.
    g.strokePath (glyph (centre, direction == 0 ? 1.0f : -1.0f),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

StepButton::StepButton (int d) : GlyphButton (d == 0 ? "Previous preset" : "Next preset", d) {}

juce::Path StepButton::glyph (juce::Point<float> c, float s) const
{
    juce::Path chevron;
    // With s at 1 the middle point lies 2.4 left of centre, so the chevron points left; -1 turns
    // it right.
    chevron.startNewSubPath (c.x + s * 2.4f, c.y - 4.8f);
    chevron.lineTo (c.x - s * 2.4f, c.y);
    chevron.lineTo (c.x + s * 2.4f, c.y + 4.8f);
    return chevron;
}

HistoryButton::HistoryButton (int d) : GlyphButton (d == 0 ? "Undo" : "Redo", d) {}

juce::Path HistoryButton::glyph (juce::Point<float> c, float s) const
{
    // Undo: the arrow points left along the top and its tail bends down round the right.
    juce::Path arrow;
    arrow.startNewSubPath (c.x - s * 5.0f, c.y - 2.5f);
    arrow.lineTo (c.x + s * 1.5f, c.y - 2.5f);
    // The arc's top is 1.0 - 3.5 = -2.5, level with the shaft, and its bottom 1.0 + 3.5 = 4.5,
    // level with the tail. The sign of s also reverses the sweep, so the mirrored arc bends round
    // the left.
    arrow.addCentredArc (c.x + s * 1.5f, c.y + 1.0f, 3.5f, 3.5f, 0.0f, 0.0f,
                         s * juce::MathConstants<float>::pi);
    arrow.lineTo (c.x - s * 2.0f, c.y + 4.5f);
    arrow.startNewSubPath (c.x - s * 2.0f, c.y - 5.5f);
    arrow.lineTo (c.x - s * 5.0f, c.y - 2.5f);
    arrow.lineTo (c.x - s * 2.0f, c.y + 0.5f);
    return arrow;
}

IconButton::IconButton (juce::Path path) : juce::Button ("Menu"), icon (std::move (path)) {}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (down ? palette::dimText : highlighted ? palette::brightText : palette::normalText);
    const auto b = icon.getBounds();
    // The longer side becomes 20 pixels: a 16 by 12 icon is scaled by 1.25. The lower bound avoids
    // dividing by zero for an empty path.
    const float scale = 20.0f / juce::jmax (b.getWidth(), b.getHeight(), 1.0e-3f);
    const auto centre = inset (getLocalBounds().toFloat(), 0.5f).getCentre();
    const auto transform = juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                               .scaled (scale)
                               .translated (centre.x, centre.y);
    juce::Path stroked;
    juce::PathStrokeType (1.5f / scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, icon);
    g.fillPath (stroked, transform);
    if (attention)
    {
        g.setColour (palette::alert);
        g.fillEllipse ((float) getWidth() - 10.5f, 2.5f, 8.0f, 8.0f);
    }
}
} // namespace kiru
