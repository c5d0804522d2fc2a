// The external-link arrow.
#include "editor/look/ExternalArrow.h"

namespace halvek
{
// Builds the glyph as a path on the unit square, stretches it to the area and strokes it.
void drawExternalArrow (juce::Graphics& g, juce::Rectangle<float> area)
{
    // On the unit square.
    juce::Path path;
    path.startNewSubPath (0.45f, 0.1f);
    path.lineTo (0.1f, 0.1f);
    path.lineTo (0.1f, 0.9f);
    path.lineTo (0.9f, 0.9f);
    path.lineTo (0.9f, 0.55f);
    path.startNewSubPath (0.5f, 0.5f);
    path.lineTo (1.0f, 0.0f);
    path.startNewSubPath (0.65f, 0.0f);
    path.lineTo (1.0f, 0.0f);
    path.lineTo (1.0f, 0.35f);
    path.applyTransform (juce::AffineTransform::scale (area.getWidth(), area.getHeight()).translated (area.getTopLeft()));
    // The width is applied after scaling, so a non-square area does not distort the line: 16 wide
    // gives a stroke of 3.
    g.strokePath (path, juce::PathStrokeType (0.1875f * area.getWidth(), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}
} // namespace halvek
