// Drawing of the product skin's image strips.
#include "product/skin/ArtPainters.h"

#include "editor/look/fonts/EmbeddedFonts.h"

#include <cmath>

namespace kiru::skinart
{
namespace
{
// Angles are radians clockwise from straight up, as JUCE's addCentredArc and
// getPointOnCircumference take them, so the sweep goes to both without conversion.
constexpr float pi = juce::MathConstants<float>::pi;
// The knob's travel: 135 degrees either side of straight up.
constexpr float sweepStart = -0.75f * pi, sweepEnd = 0.75f * pi;

// One signed amount covers both directions. The sign is flipped for darker, which takes a positive
// amount: shade (c, -0.5f) is c.darker (0.5f).
juce::Colour shade (juce::Colour c, float amount)
{
    return amount >= 0.0f ? c.brighter (amount) : c.darker (-amount);
}
} // namespace

// Strips hold off/on pairs: frames 0 and 1 are at rest, 2 and 3 hovered, 4 and 5 pressed. With two
// to five frames just the on state is read, and a one-frame strip gives the resting off state.
// Frame 5 of 6 is on, down and hover together.
ButtonState ButtonState::ofFrame (int frame, int frames)
{
    ButtonState state;
    state.on = frames >= 2 && (frame % 2) == 1;
    state.down = frames >= 6 && frame >= 4;
    // A pressed frame counts as hovered too, so the painters below must expect both flags at once.
    state.hover = frames >= 6 && frame >= 2;
    return state;
}

ArtPainters::ArtPainters (const halvek::Palette& palette)
    : ArtPainters (palette, halvek::fonts::regular(), halvek::fonts::medium())
{
}

ArtPainters::ArtPainters (const halvek::Palette& palette, juce::Typeface::Ptr regular,
                          juce::Typeface::Ptr medium)
    : colours (palette), regularFace (std::move (regular)), mediumFace (std::move (medium))
{
}

juce::Font ArtPainters::textFont (float height, bool strong) const
{
    return juce::Font (strong ? mediumFace : regularFace).withHeight (height);
}

// The match is exact and case-sensitive. An unknown name falls through to the accent colour rather
// than failing.
juce::Colour ArtPainters::role (const juce::String& name) const
{
    if (name == "mute")
        return colours.deactivate;
    if (name == "solo")
        return colours.meterPeak;
    if (name == "activate")
        return colours.activate;
    if (name == "text")
        return colours.text;
    return colours.accent;
}

// The layers go bottom up: track ring, value arc, body, pointer. Sizes scale with the shorter
// side, with minimum line widths so that small knobs stay readable.
void ArtPainters::knob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool centred) const
{
    const auto side = std::min (area.getWidth(), area.getHeight());
    const auto box = area.withSizeKeepingCentre (side, side);
    const auto centre = box.getCentre();
    const float ringWidth = std::max (2.0f, side * 0.09f);
    // A stroke straddles its path, so half the ring width comes off the radius, plus half a pixel
    // of margin. For a side of 50 the ring is 4.5 wide, the radius 22.25 and the outer edge 24.5,
    // just inside the box.
    const float radius = side * 0.5f - ringWidth * 0.5f - 0.5f;

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, sweepStart, sweepEnd, true);
    g.setColour (colours.border.darker (0.2f));
    g.strokePath (track, juce::PathStrokeType (ringWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The clamp keeps the pointer within the travel. A proportion of 0.5 gives angle 0, straight
    // up; 0.75 gives 0.375 pi, or 67.5 degrees to the right.
    const float angle = sweepStart + (sweepEnd - sweepStart) * juce::jlimit (0.0f, 1.0f, proportion);
    const float from = centred ? 0.0f : sweepStart;
    // Near the start value the arc is skipped, because its rounded ends would leave a blob of
    // accent colour where there is nothing to show.
    if (std::abs (angle - from) > 0.01f)
    {
        juce::Path value;
        // A centred knob below one half has its angle left of the start, so the two ends are
        // sorted to run the arc clockwise either way.
        value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, std::min (from, angle), std::max (from, angle), true);
        g.setColour (colours.accent);
        g.strokePath (value, juce::PathStrokeType (ringWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto body = box.reduced (ringWidth + side * 0.06f);
    g.setGradientFill (juce::ColourGradient (shade (colours.menu, 0.35f), body.getX(), body.getY(), colours.base,
                                             body.getRight(), body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (colours.border.brighter (0.3f));
    g.drawEllipse (body, std::max (0.5f, side * 0.02f));

    const float inner = body.getWidth() * 0.5f;
    // The pointer runs from 25% to 82% of the body's radius. It can use the ring's centre because
    // the body is the same box reduced evenly.
    const auto tip = centre.getPointOnCircumference (inner * 0.82f, angle);
    const auto root = centre.getPointOnCircumference (inner * 0.25f, angle);
    g.setColour (colours.text.brighter (0.4f));
    g.drawLine ({ root, tip }, std::max (1.2f, side * 0.055f));
}

void ArtPainters::faderCap (juce::Graphics& g, juce::Rectangle<float> cap) const
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow goes down first, one pixel lower, so the cap painted over it leaves just the
    // bottom edge showing.
    g.fillRoundedRectangle (cap.translated (0.0f, 1.0f), 2.0f);
    g.setGradientFill (juce::ColourGradient (shade (colours.text, -0.1f), cap.getX(), cap.getY(),
                                             shade (colours.mutedText, -0.5f), cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 2.0f);
    g.setColour (colours.base);
    g.fillRect (cap.withSizeKeepingCentre (cap.getWidth() - 4.0f, 1.2f));
    g.setColour (colours.accent);
    g.fillRect (cap.withSizeKeepingCentre (cap.getWidth() - 4.0f, 0.6f).translated (0.0f, 1.0f));
}

// The value is the position of the cap's centre, so the travel is the height less one cap. In an
// area 20 by 120 at the origin the cap is 11 high and its centre moves from 114.5 at proportion 0
// to 5.5 at 1, which keeps the cap inside the area at both ends.
void ArtPainters::fader (juce::Graphics& g, juce::Rectangle<float> area, float proportion) const
{
    const float capHeight = std::round (area.getWidth() * 0.55f);
    const float travelTop = area.getY() + capHeight * 0.5f;
    const float travel = area.getHeight() - capHeight;
    // y grows downwards, hence the inverted proportion.
    const float y = travelTop + travel * (1.0f - juce::jlimit (0.0f, 1.0f, proportion));

    const auto slot = juce::Rectangle<float> (area.getCentreX() - 1.5f, travelTop, 3.0f, travel);
    g.setColour (colours.base.darker (0.5f));
    g.fillRoundedRectangle (slot, 1.5f);
    g.setColour (colours.accent.withAlpha (0.55f));
    // withTop keeps the bottom edge, so the lit part reaches from the cap's centre down to the end
    // of the slot.
    g.fillRoundedRectangle (slot.withTop (y), 1.5f);

    g.setColour (colours.border.brighter (0.2f));
    // Eleven marks split the travel into tenths, both ends included; 0, 5 and 10 are the long
    // ones. They share travelTop and travel with the cap, so its centre line meets them exactly.
    for (int tick = 0; tick <= 10; ++tick)
    {
        const float ty = travelTop + travel * (float) tick / 10.0f;
        const float len = tick % 5 == 0 ? 5.0f : 3.0f;
        g.fillRect (juce::Rectangle<float> (area.getX() + 1.0f, ty - 0.3f, len, 0.6f));
        g.fillRect (juce::Rectangle<float> (area.getRight() - 1.0f - len, ty - 0.3f, len, 0.6f));
    }
    faderCap (g, juce::Rectangle<float> (area.getX() + 2.0f, y - capHeight * 0.5f, area.getWidth() - 4.0f, capHeight));
}

void ArtPainters::button (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state,
                          const juce::String& glyph, juce::Colour onColour) const
{
    const auto box = area.reduced (1.0f);
    const float corner = std::min (4.0f, box.getHeight() * 0.3f);
    auto fill = state.on ? onColour : colours.menu;
    // Hover and press are applied in turn, not as alternatives: a pressed frame of a six-frame
    // strip is brightened and then darkened by more.
    if (state.hover)
        fill = fill.brighter (0.18f);
    if (state.down)
        fill = fill.darker (0.25f);
    g.setGradientFill (juce::ColourGradient (fill.brighter (0.08f), box.getX(), box.getY(), fill.darker (0.12f),
                                             box.getX(), box.getBottom(), false));
    g.fillRoundedRectangle (box, corner);
    g.setColour (state.on ? onColour.brighter (0.3f) : colours.border.brighter (0.25f));
    g.drawRoundedRectangle (box, corner, 0.8f);

    // The glyph on a lit button must contrast with a colour the caller chose, so bright fills get
    // the dark base colour and the others white.
    const auto textColour = state.on ? (onColour.getPerceivedBrightness() > 0.55f ? colours.base : juce::Colours::white)
                                     : colours.text;
    g.setColour (textColour);
    g.setFont (textFont (std::min (box.getHeight() * 0.62f, 12.0f), true));
    // The glyph stays on one line and may be squeezed to 70% of its width before it is cut short.
    g.drawFittedText (glyph, box.toNearestInt(), juce::Justification::centred, 1, 0.7f);
}

void ArtPainters::tab (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state, const juce::String& word) const
{
    const auto box = area.reduced (1.0f, 2.0f);
    // A tab that is neither on nor hovered paints no box, so the band behind it shows through.
    if (state.on || state.hover)
    {
        g.setColour (state.on ? colours.menu.brighter (0.1f) : colours.menu);
        g.fillRoundedRectangle (box, 3.0f);
    }
    if (state.on)
    {
        g.setColour (colours.accent);
        g.fillRoundedRectangle (box.withTop (box.getBottom() - 2.0f).reduced (6.0f, 0.0f), 1.0f);
    }
    g.setColour (state.on ? colours.text.brighter (0.5f) : (state.hover ? colours.text : colours.mutedText));
    // This replaces the colour just set, so a pressed tab's word is in the accent colour whether
    // or not it is on.
    if (state.down)
        g.setColour (colours.accent);
    g.setFont (textFont (13.0f, true).withExtraKerningFactor (0.08f));
    g.drawText (word.toUpperCase(), area.reduced (2.0f, 0.0f), juce::Justification::centred, false);
}

void ArtPainters::menu (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state) const
{
    const auto box = area.reduced (0.5f);
    g.setColour (state.hover ? colours.menu.brighter (0.12f) : colours.base.brighter (0.04f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (state.on ? colours.accent : colours.border.brighter (0.15f));
    g.drawRoundedRectangle (box, 3.0f, 0.8f);

    const float h = box.getHeight();
    const float arrowX = box.getRight() - h * 0.55f;
    juce::Path arrow;
    arrow.addTriangle (arrowX - h * 0.16f, box.getCentreY() - h * 0.08f, arrowX + h * 0.16f,
                       box.getCentreY() - h * 0.08f, arrowX, box.getCentreY() + h * 0.12f);
    g.setColour (state.down ? colours.accent : colours.mutedText);
    g.fillPath (arrow);
}

// The area must be taller than 24 pixels, since a one-pixel gap is taken from the height of each
// of the 24 segments.
void ArtPainters::meter (juce::Graphics& g, juce::Rectangle<float> area, float level) const
{
    g.setColour (colours.base.darker (0.6f));
    g.fillRect (area);
    constexpr int segments = 24;
    const float gap = 1.0f;
    const float step = area.getHeight() / (float) segments;
    // Rounding to the nearest segment means a level of 0.5 lights 12, and a level under 1/48
    // lights none.
    const int lit = (int) std::round (juce::jlimit (0.0f, 1.0f, level) * segments);
    for (int i = 0; i < segments; ++i)
    {
        const float fraction = (float) (i + 1) / segments;
        // The colour follows a segment's place, not the level. Segments 1 to 18 are low, 19 to 22
        // warn and 23 and 24 clip; 18 stays low because 18/24 is exactly 0.75.
        const auto colour = fraction > 0.92f ? colours.meterClip : fraction > 0.75f ? colours.meterWarn : colours.meterLow;
        const auto segment = juce::Rectangle<float> (area.getX() + 0.5f, area.getBottom() - step * (float) (i + 1) + gap * 0.5f,
                                                     area.getWidth() - 1.0f, step - gap);
        // Unlit segments keep a faint tint of their own colour, so the scale can be read at
        // silence.
        g.setColour (i < lit ? colour : colour.withAlpha (0.12f));
        g.fillRect (segment);
    }
}

void ArtPainters::lamp (juce::Graphics& g, juce::Rectangle<float> area, bool lit) const
{
    const auto side = std::min (area.getWidth(), area.getHeight());
    const auto dot = area.withSizeKeepingCentre (side, side).reduced (side * 0.18f);
    // Both branches leave their fill set for the shared fillEllipse below. The halo must come
    // first, as the dot is painted over it; for a side of 20 the dot is 12.8 across and the halo
    // 18.4, still inside the area.
    if (lit)
    {
        g.setColour (colours.accent.withAlpha (0.35f));
        g.fillEllipse (dot.expanded (side * 0.14f));
        g.setGradientFill (juce::ColourGradient (colours.accent.brighter (0.7f), dot.getCentreX(), dot.getCentreY(),
                                                 colours.accent, dot.getRight(), dot.getBottom(), true));
    }
    else
        g.setColour (colours.base.darker (0.4f));
    g.fillEllipse (dot);
    g.setColour (colours.border.brighter (0.2f));
    g.drawEllipse (dot, 0.6f);
}

// The outline straddles the box edge, so callers inset the box by at least half the line width to
// keep it inside their area.
void ArtPainters::outlined (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, float corner, float line) const
{
    g.setColour (fill);
    g.fillRoundedRectangle (box, corner);
    g.setColour (colours.border);
    g.drawRoundedRectangle (box, corner, line);
}

void ArtPainters::panel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const
{
    const auto box = area.reduced (1.0f);
    outlined (g, box, colours.menu.darker (0.06f), 5.0f, 0.8f);
    if (title.isNotEmpty())
    {
        g.setColour (colours.mutedText);
        g.setFont (textFont (10.0f, true).withExtraKerningFactor (0.12f));
        // removeFromTop cuts the title strip from a temporary copy, so box is unchanged. A title
        // too long for the strip ends in an ellipsis.
        g.drawText (title.toUpperCase(), box.reduced (8.0f, 3.0f).removeFromTop (12.0f), juce::Justification::centredLeft, true);
    }
}

// The order matters: gradient, tab band, dividing line, then the panels in list order, so a later
// panel covers an earlier one where they overlap.
void ArtPainters::background (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<Panel>& panels) const
{
    g.setGradientFill (juce::ColourGradient (colours.base.brighter (0.05f), area.getX(), area.getY(), colours.base.darker (0.35f),
                                             area.getX(), area.getBottom(), false));
    g.fillRect (area);
    // The tab band at the top.
    g.setColour (colours.base.darker (0.4f));
    g.fillRect (area.withHeight (36.0f));
    g.setColour (colours.border);
    g.fillRect (area.withHeight (1.0f).withY (36.0f));
    for (const auto& p : panels)
        panel (g, p.area, p.title);
}

void ArtPainters::label (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text) const
{
    const auto box = area.reduced (0.5f);
    outlined (g, box, colours.base.darker (0.3f), 2.5f, 0.6f);
    g.setColour (colours.text.brighter (0.3f));
    // The text is 70% of the box height until it reaches 11, at a box a little under 16 high. A
    // long text is then squeezed to as little as 60% of its width.
    g.setFont (textFont (std::min (11.0f, box.getHeight() * 0.7f), true));
    g.drawFittedText (text, box.reduced (2.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.6f);
}
} // namespace kiru::skinart
