// The strip's small controls and their looks: the hi-hat pedal, the octave arrows, the pills and
// the drum-map chooser.
#include "editor/keys/KeysDrawing.h"
#include "editor/keys/KeysStrip.h"

namespace halvek::drums
{
namespace
{
// The pedal's thumb and any pill that is on take this colour. KeysStrip::paint writes the same
// value out for the large hi-hat icon, so change both together to keep them alike.
const juce::Colour accent (0xff5fd0a5);

// Pulls each side in by half a unit so that a 1-unit outline, which is stroked centred on its
// edge, stays inside the component: bounds of 40 x 27 at 0, 0 give 39 x 26 at 0.5, 0.5. The size
// stops at zero, so empty bounds never turn negative.
juce::Rectangle<float> inset (juce::Rectangle<int> bounds)
{
    const auto r = bounds.toFloat();
    return {r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f)};
}

void strokeChevron (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float width)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

KeysStrip::Pedal::Pedal() : halvek::Slider (LinearVertical, NoTextBox)
{
    // Control surfaces do not map the on-screen pedal.
    getProperties().set ("no-control-surface-parameter", true);
}

void KeysStrip::Pedal::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff2a2d31));
    g.drawRoundedRectangle (inset (getLocalBounds()), 3.0f, 1.0f);
    const auto p = (float)valueToProportionOfLength (getValue());
    // Top of the 10-unit thumb, which keeps 2 units from either end. At height 100, proportion 0
    // gives 88 and proportion 1 gives 2.
    const float y = r.getY() + r.getHeight() - 12.0f - (r.getHeight() - 14.0f) * p;
    auto thumb = accent;
    if (isMouseOverOrDragging())
        thumb = thumb.brighter (0.4f);
    g.setColour (thumb);
    g.fillRoundedRectangle (r.getX() + 2.0f, y, std::max (r.getWidth() - 4.0f, 0.0f), 10.0f, 2.0f);
}

KeysStrip::Stepper::Stepper (bool isUp) : juce::Button (isUp ? "Octave up" : "Octave down"), up (isUp) {}

void KeysStrip::Stepper::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat();
    // Pressed wins over hovered, and a disabled arrow ignores the hover.
    g.setColour (juce::Colour (down ? 0xff3a3f45 : (highlighted && isEnabled()) ? 0xff30343a : 0xff24272b));
    g.fillRect (r);
    // Only the down arrow draws this line: its right edge is where the keyboard starts.
    if (!up)
    {
        g.setColour (juce::Colour (0xff2c2f34));
        g.fillRect (r.getRight() - 1.0f, r.getY(), 1.0f, r.getHeight());
    }
    // Mirrors the chevron about the centre: with 1 the tip lies 3 units to the right, with -1 the
    // same distance to the left.
    const float d = up ? 1.0f : -1.0f;
    const auto c = r.getCentre();
    g.setColour (!isEnabled() ? juce::Colour (0xff4a4f56) : highlighted ? juce::Colours::white : juce::Colour (0xffc8ccd1));
    strokeChevron (g, {c.x - 3.0f * d, c.y - 6.0f}, {c.x + 3.0f * d, c.y}, {c.x - 3.0f * d, c.y + 6.0f}, 2.0f);
}

KeysStrip::Pill::Pill (const juce::String& name) : juce::Button (name) {}

void KeysStrip::Pill::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = inset (getLocalBounds());
    g.setColour (on ? accent.withAlpha (0.25f) : juce::Colour (down ? 0xff30343a : highlighted ? 0xff24272b : 0xff1d2023));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (on ? accent : juce::Colour (0xff3a3f45));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    // The order is the priority: disabled beats on, and on beats hovered.
    g.setColour (!isEnabled() ? juce::Colour (0xff4a4f56)
                 : on         ? accent.brighter (0.4f)
                 : highlighted ? juce::Colours::white
                               : juce::Colour (0xffc8ccd1));
    const auto c = r.getCentre();
    // The name is both the button's name and what it shows. These two names are drawn as bars 8
    // units long and 1.5 thick, so renaming a zoom pill also changes its figure.
    if (getName() == "-" || getName() == "+")
    {
        g.fillRect (c.x - 4.0f, c.y - 0.75f, 8.0f, 1.5f);
        if (getName() == "+")
            g.fillRect (c.x - 0.75f, c.y - 4.0f, 1.5f, 8.0f);
        return;
    }
    g.setFont (keys::boldFont (14.0f));
    g.drawText (getName(), r, juce::Justification::centred, false);
}

// This name is not painted; paintButton draws `label`.
KeysStrip::Choice::Choice() : juce::Button ("Drum map") {}

void KeysStrip::Choice::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = inset (getLocalBounds());
    g.setColour (juce::Colour (down ? 0xff30343a : highlighted ? 0xff24272b : 0xff1d2023));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff3a3f45));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    // Width between two 7-unit margins; the arrow takes up to 9 of it at the right end. For a
    // button 100 wide, iw is 85 and the arrow runs from 83.5 to 92.5.
    const float iw = std::max (r.getWidth() - 14.0f, 0.0f);
    const float aw = std::min (iw, 9.0f);
    const float left = r.getX() + 7.0f + iw - aw;
    const float cy = r.getCentreY();
    g.setColour (juce::Colour (0xff8a9099));
    strokeChevron (g, {left, cy - 2.0f}, {left + aw / 2.0f, cy + 2.5f}, {left + aw, cy - 2.0f}, 1.5f);
    g.setColour (highlighted ? juce::Colours::white : juce::Colour (0xffe6e8eb));
    g.setFont (keys::boldFont (14.0f));
    // The text gets what the arrow leaves less a 3-unit gap, 73 units in a button 100 wide, and
    // ends in an ellipsis when longer.
    g.drawText (label, juce::Rectangle<float> (r.getX() + 7.0f, r.getY(), std::max (iw - aw - 3.0f, 0.0f), r.getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace halvek::drums
