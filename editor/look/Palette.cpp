// Palette derivation, palette JSON and the contrast rules.
#include "editor/look/Palette.h"

#include <cmath>

namespace halvek
{
namespace
{
juce::uint8 mixChannel (juce::uint8 a, juce::uint8 b, float t)
{
    const float v = std::round (((float)b - (float)a) * t + (float)a); // half away from zero
    return (juce::uint8)juce::jlimit (0.0f, 255.0f, v);
}

double linearised (juce::uint8 channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

const juce::Colour black (0xff000000), white (0xffffffff);
} // namespace

juce::Colour mixColours (juce::Colour a, juce::Colour b, float t)
{
    return juce::Colour (mixChannel (a.getRed(), b.getRed(), t), mixChannel (a.getGreen(), b.getGreen(), t),
                         mixChannel (a.getBlue(), b.getBlue(), t));
}

double relativeLuminance (juce::Colour c)
{
    return 0.2126 * linearised (c.getRed()) + 0.7152 * linearised (c.getGreen()) +
           0.0722 * linearised (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

PaletteSpec defaultPaletteSpec()
{
    return {juce::Colour (0xff272729), juce::Colour (0xffbabbbe), juce::Colour (0xff4a4a4e),
            juce::Colour (0xffc9a04a), {}, {}, {}, {}};
}

Palette derivePalette (const PaletteSpec& spec)
{
    Palette p;
    p.base = mixColours (spec.menu, black, 0.3f);
    p.menu = spec.menu.withAlpha ((juce::uint8)255);
    p.accent = spec.accent;
    p.text = spec.text;
    p.mutedText = mixColours (spec.menu, spec.text, 0.64f);
    p.border = mixColours (spec.menu, spec.border, 0.6f);
    const auto m = mixColours (spec.menu, spec.accent, 0.43f);
    const auto luma = (0.299 * m.getRed() + 0.587 * m.getGreen() + 0.114 * m.getBlue()) / 255.0;
    p.onAccent = luma > 0.5 ? black : white;
    p.meterLow = juce::Colour (0xff5fd35f);
    p.meterPeak = juce::Colour (0xfff2c14e);
    p.meterClip = juce::Colour (0xffe0544a);
    p.meterWarn = juce::Colour (0xfff2c14e);
    p.meterOver = juce::Colour (0xffe05545);
    p.activate = spec.activate.value_or (juce::Colour (0xff689759));
    p.deactivate = spec.deactivate.value_or (juce::Colour (0xffd75547));
    return p;
}

Palette defaultPalette()
{
    Palette p;
    p.base = juce::Colour (0xfff2f2f4);
    p.menu = juce::Colour (0xffffffff);
    p.accent = juce::Colour (0xff6a6a70);
    p.text = juce::Colour (0xff1d1d1f);
    p.mutedText = juce::Colour (0xff6a6a70);
    p.border = juce::Colour (0xffd0d0d6);
    p.onAccent = juce::Colour (0xff1d1d1f);
    p.meterLow = juce::Colour (0xff37a637);
    p.meterPeak = juce::Colour (0xffc89a2e);
    p.meterClip = juce::Colour (0xffd23b2c);
    p.meterWarn = juce::Colour (0xffc89a2e);
    p.meterOver = juce::Colour (0xffd23b2c);
    p.activate = juce::Colour (0xff689759);
    p.deactivate = juce::Colour (0xffd75547);
    return p;
}

std::optional<juce::Colour> parseHexColour (const juce::String& text, int length)
{
    if (length != 7 || text.length() != 7 || text[0] != '#')
        return std::nullopt;
    for (int i = 1; i < 7; ++i)
        if (juce::CharacterFunctions::getHexDigitValue (text[i]) < 0)
            return std::nullopt;
    const auto channel = [&text] (int at) { return (juce::uint8)text.substring (at, at + 2).getHexValue32(); };
    return juce::Colour (channel (1), channel (3), channel (5));
}

std::optional<PaletteSpec> parsePalette (const juce::String& json)
{
    juce::var parsed;
    if (juce::JSON::parse (json, parsed).failed())
        return std::nullopt;
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray())
        return std::nullopt;
    const auto& members = object->getProperties();
    const auto colourOf = [&members] (const char* key) -> std::optional<juce::Colour>
    {
        // Only strings: a number turned into text is never "#rrggbb".
        const auto value = members[juce::Identifier (key)];
        const auto text = value.isString() ? value.toString() : juce::String();
        return parseHexColour (text, text.length());
    };
    PaletteSpec spec;
    juce::Colour* required[] = {&spec.menu, &spec.text, &spec.border, &spec.accent};
    const char* requiredKeys[] = {"menu", "text", "border", "accent"};
    for (int i = 0; i < 4; ++i)
    {
        const auto colour = colourOf (requiredKeys[i]);
        if (!colour)
            return std::nullopt;
        *required[i] = *colour;
    }
    std::optional<juce::Colour>* optional[] = {&spec.activate, &spec.deactivate, &spec.hover, &spec.link};
    const char* optionalKeys[] = {"activate", "deactivate", "hover", "link"};
    int present = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (!members.contains (juce::Identifier (optionalKeys[i])))
            continue;
        *optional[i] = colourOf (optionalKeys[i]);
        if (!*optional[i])
            return std::nullopt;
        ++present;
    }
    if (members.size() != 4 + present)
        return std::nullopt;
    return spec;
}

juce::Colour readableOn (juce::Colour text, juce::Colour background)
{
    if (contrastRatio (text, background) >= 4.5)
        return text;
    const auto lb = relativeLuminance (background);
    return (lb + 0.05) / 0.05 >= 1.05 / (lb + 0.05) ? black : white;
}

SelectionColours selectionColours (juce::Colour menu, juce::Colour accent, juce::Colour text, juce::Colour base)
{
    const auto opaque = [] (juce::Colour c) { return c.withAlpha ((juce::uint8)255); };
    const auto passes = [&] (juce::Colour c, float x)
    {
        const auto h = mixColours (menu, accent, x);
        const auto h2 = mixColours (menu, h, 0.5f);
        return contrastRatio (c, h) >= 4.6 && contrastRatio (c, h2) >= 4.6;
    };
    for (const auto candidate : {text, menu, base, black, white})
        if (passes (candidate, 1.0f))
            return {opaque (accent), opaque (candidate)};
    for (int k = 50; k >= 1; --k)
        if (passes (text, (float)k / 100.0f))
            return {mixColours (menu, accent, (float)k / 100.0f), opaque (text)};
    return {opaque (menu), opaque (text)};
}
} // namespace halvek
