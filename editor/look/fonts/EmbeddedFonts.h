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

// A typeface of the face's own, shared with nothing: for texts drawn or measured on another thread
// than the message thread's, since a typeface loads its glyphs as it meets them, without a lock.
// Made (and released) on the message thread: FreeType makes the faces of its one library one at a
// time.
juce::Typeface::Ptr ownTypeface (const FaceData& face);
} // namespace halvek::fonts
