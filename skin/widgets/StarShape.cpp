// The favourites star outline.
#include "skin/widgets/StarShape.h"

#include <cmath>

namespace halvek::drums::skin
{
// Traces the star as one closed subpath, with the outer radius at even steps and the inner at odd
// ones; a box 20 high gives radii 6 and 2.7.
void addStar (juce::Path& path, juce::Rectangle<float> box)
{
    const auto centre = box.getCentre();
    const float outer = 0.3f * box.getHeight(), inner = 0.45f * outer;
    for (int i = 0; i < 10; ++i)
    {
        const float angle = (float) i * juce::MathConstants<float>::pi / 5.0f;
        const float r = i % 2 == 0 ? outer : inner;
        // The cosine is subtracted because y grows downwards.
        const juce::Point<float> p (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    path.closeSubPath();
}
} // namespace halvek::drums::skin
