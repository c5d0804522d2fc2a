// The style record every look holds: two palettes with the active one, the regular and strong
// faces and the palette spec the colours came from.
#pragma once

#include "editor/look/Palette.h"

namespace halvek
{
struct LookStyle
{
    Palette dark;
    Palette light;
    int active = 0; // 0: dark is applied; anything else: light
    juce::Typeface::Ptr regular; // null: the embedded Montserrat Regular
    juce::Typeface::Ptr strong;  // null: chosen by strongTypeface
    std::optional<PaletteSpec> spec;

    const Palette& activePalette() const { return active == 0 ? dark : light; }
    // The regular face in use: the style's, else the embedded Montserrat Regular.
    juce::Typeface::Ptr regularTypeface() const;
    // The style's strong face; else Montserrat Medium when the regular face in use is the embedded
    // Montserrat Regular; else the regular face.
    juce::Typeface::Ptr strongTypeface() const;

    static juce::Font font (const LookStyle& style, float height);
    static juce::Font strongFont (const LookStyle& style, float height);
};
} // namespace halvek
