// The strip's keyboard: mouse handling (a right-click or control-click opens the assign menu
// instead of playing), the tooltip, and the keys in the drum map's colours, snapped to whole
// device pixels.
#include "editor/keys/KeysDrawing.h"
#include "editor/keys/KeysStrip.h"
#include "grooves/surface/KeyColours.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
struct Snapped
{
    float x, w, line;
};

// Key edges on whole device pixels, and one separator line of whole device pixels. The context's
// scale already holds the strip's own transform (the window scale); the keyboard's place in the
// window decides where the device pixels fall.
Snapped snap (juce::Graphics& g, const juce::Component& c, juce::Rectangle<float> area)
{
    const float k = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    const auto* top = c.getTopLevelComponent();
    float offset = 0.0f;
    if (top != &c)
    {
        const auto origin = top->getLocalPoint (&c, juce::Point<float>());
        const float t = (top->getLocalPoint (&c, juce::Point<float> (1000.0f, 0.0f)).x - origin.x) / 1000.0f;
        offset = t > 0.0f ? origin.x * k / t : 0.0f; // the keyboard's left edge in device pixels
    }
    const auto edge = [k, offset] (float v) { return (std::round (offset + v * k) - offset) / k; };
    const float a = edge (area.getX()), b = edge (area.getRight());
    return {std::min (a, b), std::abs (b - a), std::max (std::round (k), 1.0f) / k};
}

juce::Colour palette (std::uint8_t index)
{
    return juce::Colour (keyPalette[index < std::size (keyPalette) ? index : 0]);
}
} // namespace

KeysStrip::Keyboard::Keyboard (KeysStrip& owner)
    : juce::MidiKeyboardComponent (owner.keyboardState, horizontalKeyboard), strip (owner)
{
    // JUCE's keyboard looks at its state on a 20 Hz timer of its own in every state, minimised
    // too, only to repaint keys whose notes changed. The strip's state hears nothing but this
    // keyboard's own presses and keys, on the message thread, so the strip repaints a key as its
    // note changes (`showNote`) and that timer is stopped. The timer is a private base: only a
    // C-style cast reaches it.
    ((juce::Timer*)this)->stopTimer();
}

void KeysStrip::Keyboard::showNote (int note)
{
    if (note >= getRangeStart() && note <= getRangeEnd())
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

bool KeysStrip::Keyboard::menuPress (const juce::MouseEvent& e)
{
    return e.mods.isCtrlDown() || e.mods.isPopupMenu();
}

int KeysStrip::Keyboard::noteAt (juce::Point<float> position) const
{
    return const_cast<Keyboard*> (this)->getNoteAndVelocityAtPosition (position).note;
}

void KeysStrip::Keyboard::mouseMove (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseMove (e);
    strip.hoveredNote = noteAt (e.position);
}

void KeysStrip::Keyboard::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    strip.hoveredNote = -1;
}

void KeysStrip::Keyboard::mouseDown (const juce::MouseEvent& e)
{
    if (menuPress (e))
    {
        if (const int note = noteAt (e.position); note >= 0)
            strip.showAssignMenu (note);
        return;
    }
    juce::MidiKeyboardComponent::mouseDown (e);
}

void KeysStrip::Keyboard::mouseDrag (const juce::MouseEvent& e)
{
    if (!menuPress (e))
        juce::MidiKeyboardComponent::mouseDrag (e);
}

void KeysStrip::Keyboard::mouseUp (const juce::MouseEvent& e)
{
    if (!menuPress (e))
        juce::MidiKeyboardComponent::mouseUp (e);
}

juce::String KeysStrip::Keyboard::getTooltip()
{
    if (strip.hoveredNote < 0)
        return {};
    return keyText (strip.hoveredNote) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) +
           juce::String (strip.labels[(std::size_t)strip.hoveredNote]);
}

bool KeysStrip::Keyboard::lit (int note) const
{
    return strip.keyboardState.isNoteOn (getMidiChannel(), note) ||
           strip.litUntilMs[(std::size_t)note] > strip.nowMs;
}

void KeysStrip::Keyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool,
                                         bool isOver, juce::Colour lineColour, juce::Colour)
{
    const auto index = strip.colours[(std::size_t)note];
    const bool on = lit (note);
    juce::Colour fill = on ? juce::Colours::white : juce::Colour (isOver ? 0xffe9ecef : 0xffd8dce0);
    if (index != 0)
        fill = keys::towardWhite (palette (index), on ? 0.0f : isOver ? 0.3f : 0.45f);
    const auto s = snap (g, *this, area);
    const float y = area.getY(), h = area.getHeight();
    g.setColour (fill);
    g.fillRect (s.x, y, s.w, h);
    if (strip.showIcons && strip.kinds[(std::size_t)note] != 0)
    {
        const float top = y + 0.67f * h;
        keys::drawKindIcon (g, strip.kinds[(std::size_t)note],
                            {s.x, top, s.w, std::max (std::max (y + h - top, 0.0f) - 11.0f, 0.0f)},
                            palette (index).darker (0.45f), strip.pedalOpening());
    }
    g.setColour (lineColour);
    g.fillRect (s.x + s.w - s.line, y, s.line, h);
    if (note % 12 == 0)
    {
        g.setColour (juce::Colour (0xff15171a));
        g.setFont (keys::boldFont (13.0f));
        g.drawText (juce::String (note / 12 - 2),
                    juce::Rectangle<float> (s.x, y + 0.6f * h, s.w,
                                            std::max (std::max (h - 2.0f, 0.0f) - 0.6f * h, 0.0f)),
                    juce::Justification::centredBottom, true);
    }
}

void KeysStrip::Keyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool,
                                         bool isOver, juce::Colour)
{
    const auto index = strip.colours[(std::size_t)note];
    const bool on = lit (note);
    juce::Colour fill;
    if (index != 0)
        fill = on ? palette (index).brighter (0.3f) : palette (index).darker (isOver ? 0.45f : 0.6f);
    else
        fill = juce::Colour (on ? 0xff8a9099 : isOver ? 0xff3a3e44 : 0xff24272b);
    const auto s = snap (g, *this, area);
    const float y = area.getY(), h = std::round (area.getHeight());
    g.setColour (fill);
    g.fillRect (s.x, y, s.w, h);
    if (strip.showIcons && strip.kinds[(std::size_t)note] != 0)
        keys::drawKindIcon (
            g, strip.kinds[(std::size_t)note],
            {s.x + 1.0f, y + h / 2.0f, std::max (s.w - 2.0f, 0.0f), std::max (h / 2.0f - 3.0f, 0.0f)},
            palette (index).brighter (0.5f), strip.pedalOpening());
    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRect (s.x, y, s.line, h);
    g.fillRect (s.x + s.w - s.line, y, s.line, h);
    g.fillRect (s.x, y + h - 1.0f, s.w, 1.0f);
}
} // namespace halvek::drums
