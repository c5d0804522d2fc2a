// Palettes: the fourteen colours of the look, derived from four base colours that a small JSON
// object can give, and the two contrast rules that keep text readable.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace halvek
{
struct Palette
{
    juce::Colour base, menu, accent, text, mutedText, border, onAccent;
    juce::Colour meterLow, meterPeak, meterClip, meterWarn, meterOver;
    juce::Colour activate, deactivate;
};

struct PaletteSpec
{
    juce::Colour menu, text, border, accent;
    std::optional<juce::Colour> activate, deactivate, hover, link;
};

// The base colours of the look's own first palette.
PaletteSpec defaultPaletteSpec();
Palette derivePalette (const PaletteSpec& spec);
// The built-in light palette.
Palette defaultPalette();
// Empty on any fault: not an object, a missing or malformed required colour, a malformed optional
// colour, or a member of any other name.
std::optional<PaletteSpec> parsePalette (const juce::String& json);
// Exactly "#rrggbb" (either case); opaque.
std::optional<juce::Colour> parseHexColour (const juce::String& text, int length);

// a mixed toward b by t per red, green and blue channel; opaque.
juce::Colour mixColours (juce::Colour a, juce::Colour b, float t);
// WCAG 2 relative luminance and contrast ratio; alpha is ignored.
double relativeLuminance (juce::Colour c);
double contrastRatio (juce::Colour a, juce::Colour b);

// The text colour, or black or white when it is fainter than 4.5 : 1 on the background.
juce::Colour readableOn (juce::Colour text, juce::Colour background);

struct SelectionColours
{
    juce::Colour highlight, text;
};
// The text-selection colours of text editors on a menu-coloured field.
SelectionColours selectionColours (juce::Colour menu, juce::Colour accent, juce::Colour text, juce::Colour base);
} // namespace halvek
