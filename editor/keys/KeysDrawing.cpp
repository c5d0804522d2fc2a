// The keys strip's figures, drawn with juce::Graphics in local units.
#include "editor/keys/KeysDrawing.h"

#include <cmath>

namespace halvek::drums::keys
{
// Works per channel: with a at 0.45, a channel of 100 ends near 170. The white keys pass 0 while
// lit, so a lit key shows its palette colour unmixed.
juce::Colour towardWhite (juce::Colour c, float a)
{
    return c.interpolatedWith (juce::Colours::white, a);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

// The figure is never scaled here: in a smaller box the offsets go negative and it overhangs
// evenly on both sides. drawKindIcon scales the finished path instead.
juce::Path hihatIcon (juce::Rectangle<float> box, float opening)
{
    const float o = juce::jlimit (0.0f, 1.0f, opening);
    const float bx = box.getX() + (box.getWidth() - 16.0f) / 2.0f;
    const float by = box.getY() + (box.getHeight() - 26.0f) / 2.0f;
    const float cx = bx + 8.0f;
    juce::Path p;
    // Only the upper ellipse moves. Its top goes from 4.5 when closed, overlapping the lower one
    // by half a unit, to 1.5 when fully open, which leaves a gap of 2.5.
    p.addEllipse (bx, by + 4.5f - 3.0f * o, 16.0f, 2.5f);
    p.addEllipse (bx, by + 6.5f, 16.0f, 2.5f);
    p.addRectangle (cx - 0.75f, by, 1.5f, 25.0f);
    p.addTriangle (cx, by + 19.0f, cx - 6.0f, by + 26.0f, cx - 4.5f, by + 26.0f);
    p.addTriangle (cx, by + 19.0f, cx + 6.0f, by + 26.0f, cx + 4.5f, by + 26.0f);
    return p;
}

// Kinds other than 2 and 3 share the last figure, 0 included; the keyboard skips kind 0 before
// calling. `opening` matters to kind 3 alone.
void drawKindIcon (juce::Graphics& g, int kind, juce::Rectangle<float> area, juce::Colour colour, float opening)
{
    g.setColour (colour);
    if (kind == 3)
    {
        const auto box = juce::Rectangle<float> (std::min (area.getWidth() - 2.0f, 10.0f),
                                                 std::min (area.getHeight(), 16.0f))
                             .withCentre (area.getCentre());
        if (box.isEmpty())
            return;
        // The rod's top at 0 and the feet at 26 set the path's height at any opening, so the
        // fitted icon keeps its size while the upper ellipse moves.
        auto icon = hihatIcon ({0.0f, 0.0f, 16.0f, 26.0f}, opening);
        g.fillPath (icon, icon.getTransformToScaleToFit (box, true));
        return;
    }
    const float side = std::min (area.getHeight(), std::min (area.getWidth() - 2.0f, 14.0f));
    if (side <= 0.0f)
        return;
    // Coordinates from here on lie on a 24 x 24 grid, which the transform below scales to `side`
    // and centres in the area.
    juce::Path p;
    p.addEllipse (3.0f, 15.0f, 18.0f, 6.0f);
    p.addCentredArc (12.0f, 17.2f, 2.5f, 1.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                     juce::MathConstants<float>::halfPi, true);
    // Kept apart because it is filled while the rest is stroked; it stays empty for the other
    // figure.
    juce::Path dot;
    if (kind == 2)
    {
        p.startNewSubPath (4.0f, 5.0f);
        p.lineTo (9.0f, 10.0f);
        p.startNewSubPath (9.0f, 5.0f);
        p.lineTo (4.0f, 10.0f);
        p.startNewSubPath (21.5f, 2.5f);
        p.lineTo (14.5f, 10.5f);
        dot.addEllipse (12.6f, 9.6f, 2.8f, 2.8f);
    }
    else
    {
        p.startNewSubPath (8.0f, 4.0f);
        p.lineTo (16.0f, 12.0f);
        p.startNewSubPath (16.0f, 4.0f);
        p.lineTo (8.0f, 12.0f);
    }
    const float scale = side / 24.0f;
    const auto centre = area.getCentre();
    const auto transform = juce::AffineTransform::scale (scale).translated (centre.x - side / 2.0f,
                                                                            centre.y - side / 2.0f);
    // The transform acts on the path before stroking, so the line width is not scaled with it and
    // must be worked out from `side`. At side 14 it is about 1.02; from roughly 13.7 down it holds
    // at 1 so that small icons stay visible.
    g.strokePath (p,
                  juce::PathStrokeType (std::max (side * 1.75f / 24.0f, 1.0f), juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded),
                  transform);
    if (!dot.isEmpty())
        g.fillPath (dot, transform);
}

void drawMagnifier (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xff8a9099));
    // The figure is always 14 x 14, a circle of 10 plus its handle; the area only decides where it
    // is centred.
    const float cx = (float)area.getX() + ((float)area.getWidth() - 14.0f) / 2.0f;
    const float cy = (float)area.getY() + ((float)area.getHeight() - 14.0f) / 2.0f;
    g.drawEllipse (cx, cy, 10.0f, 10.0f, 1.75f);
    g.drawLine (cx + 8.5f, cy + 8.5f, cx + 14.0f, cy + 14.0f, 2.0f);
}
} // namespace halvek::drums::keys
