// The main window's place after a change of size.
#include "product/standalone/WindowPlacement.h"

namespace halvek
{
juce::Rectangle<int> placedInUserArea (juce::Rectangle<int> frame, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return frame;
    // Right and bottom edges first, so that an oversized window ends with its top-left inside.
    const int x = juce::jmax (userArea.getX(), juce::jmin (frame.getX(), userArea.getRight() - frame.getWidth()));
    const int y = juce::jmax (userArea.getY(), juce::jmin (frame.getY(), userArea.getBottom() - frame.getHeight()));
    return frame.withPosition (x, y);
}
} // namespace halvek
