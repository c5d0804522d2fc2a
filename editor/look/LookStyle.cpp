// Faces and fonts of a style.
#include "editor/look/LookStyle.h"

#include "editor/look/fonts/EmbeddedFonts.h"

namespace halvek
{
juce::Typeface::Ptr LookStyle::regularTypeface() const
{
    return regular != nullptr ? regular : fonts::regular();
}

juce::Typeface::Ptr LookStyle::strongTypeface() const
{
    if (strong != nullptr)
        return strong;
    if (regular == nullptr || regular == fonts::regular())
        return fonts::medium();
    return regular;
}

juce::Font LookStyle::font (const LookStyle& style, float height)
{
    return juce::Font (style.regularTypeface()).withHeight (height);
}

juce::Font LookStyle::strongFont (const LookStyle& style, float height)
{
    return juce::Font (style.strongTypeface()).withHeight (height);
}
} // namespace halvek
