// Whether an image keeps its pixels in plain memory (JUCE's software image type), so that frames
// can be cut from it and drawn without a conversion.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
// False for an invalid image.
bool isSoftwareImage (const juce::Image& image);
} // namespace halvek
