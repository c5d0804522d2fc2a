// The embedded Montserrat faces as shared typefaces, each made once per process on first use.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek::fonts
{
juce::Typeface::Ptr regular();
juce::Typeface::Ptr medium();
juce::Typeface::Ptr semiBold();

// The raw TrueType data of a face, for readers that build their own typeface (the light face).
struct FaceData
{
    const void* data = nullptr;
    int size = 0;
};
FaceData regularData();
FaceData mediumData();
FaceData semiBoldData();
FaceData lightData();
} // namespace halvek::fonts
