// Scanning a filmstrip frame for its visible pixels.
#include "skin/widgets/InkBounds.h"

#include <algorithm>

namespace halvek::drums::skin
{
// Finds the smallest rectangle around a frame's visible pixels by visiting each pixel of that
// frame once. Frames are taken as equal slices stacked from top to bottom.
juce::Rectangle<float> frameInkBounds (const juce::Image& image, int frames, int frame, int artScale)
{
    if (! image.isValid())
        return {};
    frames = std::max (frames, 1);
    const float scale = (float) std::max (artScale, 1);
    // Whole-number division: 100 rows in 3 frames give 33 each, frame 2 starts at row 66 and the
    // last row belongs to none.
    const int frameHeight = image.getHeight() / frames;
    const int top = std::clamp (frame, 0, frames - 1) * frameHeight;
    // The limits start inside out, so the first visible pixel sets all four, and `right` still at
    // -1 means that none was found.
    int left = image.getWidth(), right = -1, upper = frameHeight, lower = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, top + y).getAlpha() > 64)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                upper = std::min (upper, y);
                lower = std::max (lower, y);
            }
    if (right < 0)
        return juce::Rectangle<float> ((float) image.getWidth(), (float) frameHeight) / scale;
    // Both limits are inclusive, hence the 1: columns 3 to 12 are 10 wide, and at scale 2 that
    // gives x 1.5 and width 5.
    return juce::Rectangle<float> ((float) left, (float) upper, (float) (right - left + 1), (float) (lower - upper + 1)) / scale;
}
} // namespace halvek::drums::skin
