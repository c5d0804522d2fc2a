// The embedded faces.
#include "editor/look/fonts/EmbeddedFonts.h"

#include "HalvekFontFaces.h"

namespace halvek::fonts
{
// FaceData only points at the bytes and owns nothing; each call asks JUCE for a typeface from
// them, with no caching here, unlike the accessors below.
juce::Typeface::Ptr ownTypeface (const FaceData& face)
{
    return juce::Typeface::createSystemTypefaceFor (face.data, (size_t)face.size);
}

FaceData regularData()
{
    return {HalvekFontFaces::MontserratRegular_ttf, HalvekFontFaces::MontserratRegular_ttfSize};
}

FaceData mediumData()
{
    return {HalvekFontFaces::MontserratMedium_ttf, HalvekFontFaces::MontserratMedium_ttfSize};
}

FaceData semiBoldData()
{
    return {HalvekFontFaces::MontserratSemiBold_ttf, HalvekFontFaces::MontserratSemiBold_ttfSize};
}

FaceData lightData()
{
    return {HalvekFontFaces::MontserratLight_ttf, HalvekFontFaces::MontserratLight_ttfSize};
}

// Function-local statics: thread-safe creation, one typeface per face for the whole process.
juce::Typeface::Ptr regular()
{
    // The first call builds the face; later calls skip the initialiser and hand out another
    // counted reference to it. The static keeps its own reference, so the face stays loaded when
    // the last caller lets go.
    static const juce::Typeface::Ptr face = ownTypeface (regularData());
    return face;
}

juce::Typeface::Ptr medium()
{
    static const juce::Typeface::Ptr face = ownTypeface (mediumData());
    return face;
}

juce::Typeface::Ptr semiBold()
{
    static const juce::Typeface::Ptr face = ownTypeface (semiBoldData());
    return face;
}
} // namespace halvek::fonts
