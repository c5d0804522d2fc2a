// The product header's fonts, made from the embedded faces.
#include "product/header/HeaderPalette.h"

#include "editor/look/KiruStyle.h"

namespace kiru::headerFonts
{
namespace
{
// Builds each header font from one of two embedded faces through headerFont, and fits the
// wordmark's tracking to a set width.
juce::Typeface::Ptr medium()
{
    return style::displayTypeface (2);
}

juce::Typeface::Ptr semiBold()
{
    return style::displayTypeface (3);
}
} // namespace

juce::Font headerFont (juce::Typeface::Ptr face, float height, float tracking)
{
    // JUCE takes kerning as a share of the height, so 0.8 pixels at height 13 becomes about 0.06.
    return juce::Font (face).withHeight (height).withExtraKerningFactor (tracking / height);
}

juce::Font kitButtonFont()
{
    return headerFont (medium(), 13.0f, 0.8f);
}

juce::Font presetFont()
{
    return headerFont (medium(), 16.0f, 0.0f);
}

juce::Font masterLabelFont()
{
    return headerFont (medium(), 12.0f, 1.0f);
}

juce::Font masterValueFont()
{
    return headerFont (medium(), 12.0f, 0.0f);
}

float wordmarkWidth (float height)
{
    return headerFont (semiBold(), height, 3.5f).getStringWidthFloat (wordmark);
}

float wordmarkTracking()
{
    // The width gained between 23 and 25 is taken back evenly over the wordmark's 10 characters:
    // 10 pixels more would lower the tracking to 2.5.
    static const float tracking = 3.5f + (wordmarkWidth (23.0f) - wordmarkWidth (25.0f)) / 10.0f;
    return tracking;
}

juce::Font wordmarkFont()
{
    return headerFont (semiBold(), 25.0f, wordmarkTracking());
}
} // namespace kiru::headerFonts
