// Palettes: the JSON rules, the derivation against its published values, the two contrast rules,
// and the colours a look applies, checked for readability with the WCAG 2 formula computed here.
#include "editor/look/LookAndFeel.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek
{
namespace
{
// WCAG 2, written out independently of the look.
double channel (int c)
{
    // Undoes the sRGB curve for one 8-bit channel. Dark values follow the straight part: 10 / 255
    // is about 0.039 and is divided, while 11 / 255 is about 0.043 and takes the power.
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

double luminance (juce::Colour c)
{
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored.
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

// Symmetric in its arguments, because the lighter colour always goes on top. It runs from 1 for
// equal colours to 1.05 / 0.05 = 21 for black and white.
double ratio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// Comparing the packed value checks alpha too, so a parsed or derived colour that is not opaque
// fails.
juce::uint32 argb (juce::Colour c)
{
    return c.getARGB();
}

TEST (Palette, HexColoursAreExactlyHashAndSixDigitsInEitherCase)
{
    EXPECT_EQ (argb (*parseHexColour ("#C9A04A", 7)), 0xffc9a04au);
    EXPECT_EQ (argb (*parseHexColour ("#c9a04a", 7)), 0xffc9a04au);
    // In turn: an alpha pair too many, no hash, five digits, a letter outside hex, nothing at all,
    // and a trailing blank. The length is passed apart from the pointer, so the last one reaches
    // the parser as 8 characters.
    for (const char* bad : {"#c9a04a80", "c9a04a", "#c9a04", "#c9a0g4", "", "#c9a04a "})
        EXPECT_FALSE (parseHexColour (bad, juce::String (bad).length()).has_value()) << bad;
}

TEST (Palette, PaletteObjectsNeedTheFourColoursAndNothingUnknown)
{
    // Kept without its braces so that the cases can append further members, or wrap it in
    // brackets, before closing it.
    const juce::String four = R"("menu": "#1c1c1e", "text": "#d2dce1", "border": "#3a3d43", "accent": "#c9a04a")";
    struct Case
    {
        juce::String json;
        bool parses;
    };
    // The four required colours pass alone or with the four optional ones. One unknown key, one
    // missing colour, a hover with alpha digits or a number in place of a string rejects the whole
    // object. The bracketed case turns each colon into a comma, which makes a valid JSON array, so
    // it fails for not being an object and not for its syntax.
    const Case cases[] = {
        {"{" + four + "}", true},
        {"{" + four + R"(, "hover": "#333333", "link": "#AABBCC", "activate": "#010203", "deactivate": "#040506"})", true},
        {"{" + four + R"(, "shadow": "#000000"})", false},
        {R"({"menu": "#1c1c1e", "text": "#d2dce1", "accent": "#c9a04a"})", false},
        {"{" + four + R"(, "hover": "#c9a04a80"})", false},
        {R"({"menu": 1842206, "text": "#d2dce1", "border": "#3a3d43", "accent": "#c9a04a"})", false},
        {"[" + four.replace (": ", ", ") + "]", false},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parsePalette (c.json).has_value(), c.parses) << c.json;

    // An optional colour that is given comes through; one that is left out stays empty instead of
    // receiving a default, so later code can tell the two apart.
    const auto spec = parsePalette ("{" + four + R"(, "hover": "#333333"})");
    ASSERT_TRUE (spec);
    EXPECT_EQ (argb (*spec->hover), 0xff333333u);
    EXPECT_FALSE (spec->link.has_value());
}

TEST (Palette, DerivationGivesThePublishedPalettes)
{
    const auto p = derivePalette (defaultPaletteSpec());
    // The position in this table is the slot number in a failure message. Moving a row changes
    // nothing but that number.
    const std::pair<juce::Colour, juce::uint32> expected[] = {
        {p.base, 0xff1b1b1d},      {p.menu, 0xff272729},       {p.accent, 0xffc9a04a},    {p.text, 0xffbabbbe},
        {p.mutedText, 0xff858688}, {p.border, 0xff3c3c3f},     {p.onAccent, 0xffffffff},  {p.meterLow, 0xff5fd35f},
        {p.meterPeak, 0xfff2c14e}, {p.meterClip, 0xffe0544a},  {p.meterWarn, 0xfff2c14e}, {p.meterOver, 0xffe05545},
        {p.activate, 0xff689759},  {p.deactivate, 0xffd75547},
    };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (argb (expected[i].first), expected[i].second) << "slot " << i;

    // A second input guards against values that are right for the default spec alone. The derived
    // border 2e3034 is not the spec's 3a3d43, so the palette border and the raw one must not be
    // confused.
    const auto dark = derivePalette (*parsePalette (
        R"({"menu": "#1c1c1e", "text": "#d2dce1", "border": "#3a3d43", "accent": "#c9a04a"})"));
    EXPECT_EQ (argb (dark.base), 0xff141415u);
    EXPECT_EQ (argb (dark.mutedText), 0xff90979bu);
    EXPECT_EQ (argb (dark.border), 0xff2e3034u);
    EXPECT_EQ (argb (dark.onAccent), 0xffffffffu);
}

TEST (Palette, ReadableOnKeepsReadableTextElsePicksBlackOrWhite)
{
    // The ratio here is nearly 7.8 to 1, so the text is returned untouched.
    EXPECT_EQ (argb (readableOn (juce::Colour (0xffbabbbe), juce::Colour (0xff272729))), 0xffbabbbeu);
    const juce::Colour grey (0xff777777), lighter (0xff808080), darkGrey (0xff404040);
    for (const auto background : {grey, lighter, darkGrey, juce::Colour (0xffd0d0d0)})
    {
        // A text barely brighter than its background is unreadable, which forces the choice
        // between black and white. For 777777 black wins narrowly, about 4.69 against 4.48 for
        // white; for 404040 white wins clearly.
        const auto picked = readableOn (background.brighter (0.05f), background);
        const auto other = picked == juce::Colours::black ? juce::Colours::white : juce::Colours::black;
        EXPECT_TRUE (picked == juce::Colours::black || picked == juce::Colours::white);
        // The tiny allowance keeps rounding from failing a near tie.
        EXPECT_GE (ratio (picked, background), ratio (other, background) - 1e-9) << background.toDisplayString (false);
    }
    // The grey whose contrast with black equals its contrast with white: L = sqrt(1.05 * 0.05) - 0.05.
    const double target = std::sqrt (1.05 * 0.05) - 0.05;
    // The exact crossover luminance, about 0.179, has no 8-bit grey, so the scan keeps the nearest
    // one, 117 (0x75). There both choices give about 4.58, which makes it the hardest place to
    // pick the right side.
    int best = 0;
    for (int v = 0; v < 256; ++v)
        if (std::abs (luminance (juce::Colour ((juce::uint8)v, (juce::uint8)v, (juce::uint8)v)) - target) <
            std::abs (luminance (juce::Colour ((juce::uint8)best, (juce::uint8)best, (juce::uint8)best)) - target))
            best = v;
    const juce::Colour middle ((juce::uint8)best, (juce::uint8)best, (juce::uint8)best);
    // Text equal to its background has a ratio of 1 and cannot be kept.
    const auto picked = readableOn (middle, middle);
    EXPECT_GE (ratio (picked, middle), ratio (picked == juce::Colours::black ? juce::Colours::white : juce::Colours::black, middle));
}

TEST (Palette, SelectionColoursOfTheDefaultPaletteMixTheAccentUntilTheTextReads)
{
    const auto p = derivePalette (defaultPaletteSpec());
    const auto s = selectionColours (p.menu, p.accent, p.text, p.base);
    // The highlight lies about 28 % of the way from the menu colour 272729 to the accent c9a04a:
    // red goes from 39 to 84 of a possible 201. The full accent would be too light for the pale
    // text, which therefore keeps its own colour.
    EXPECT_EQ (argb (s.highlight), 0xff544932u);
    EXPECT_EQ (argb (s.text), 0xffbabbbeu);
    // The mid-point between highlight and menu colour, rounded per channel: red (84 + 39) / 2 =
    // 61.5 becomes 62. The text has to read on this weaker mix as well as on the highlight itself.
    const auto halfway = juce::Colour ((juce::uint8)std::round ((0x54 + 0x27) / 2.0), (juce::uint8)std::round ((0x49 + 0x27) / 2.0),
                                       (juce::uint8)std::round ((0x32 + 0x29) / 2.0));
    EXPECT_GE (ratio (s.text, s.highlight), 4.6);
    EXPECT_GE (ratio (s.text, halfway), 4.6);

    // Where a candidate reads on the full accent and on the half-way mix, the accent stays and the
    // first such candidate (here the menu colour) becomes the selection text.
    const juce::Colour black (0xff000000), white (0xffffffff);
    // White text cannot be read on the white accent, so the menu's black is used. On the half-way
    // grey 808080 black still reaches about 5.3.
    const auto full = selectionColours (black, white, white, black);
    EXPECT_EQ (argb (full.highlight), 0xffffffffu);
    EXPECT_EQ (argb (full.text), 0xff000000u);
    EXPECT_GE (ratio (full.text, juce::Colour (0xff808080)), 4.6);

}

// Every text colour the look applies, on the background it is drawn on.
TEST (Palette, AppliedTextColoursMeetTheContrastRules)
{
    // The empty first entry keeps the look as constructed. The others cover a dark menu, a light
    // menu with dark text and its own hover, and a bright yellow accent.
    const juce::String specs[] = {
        {},
        R"({"menu": "#1c1c1e", "text": "#d2dce1", "border": "#3a3d43", "accent": "#c9a04a"})",
        R"({"menu": "#f4f4f4", "text": "#202020", "border": "#c0c0c0", "accent": "#3060c0", "hover": "#d8e0f0"})",
        R"({"menu": "#202428", "text": "#e0e0e0", "border": "#404850", "accent": "#f0d040"})",
    };
    for (const auto& json : specs)
    {
        LookAndFeel look;
        if (json.isNotEmpty())
        {
            const auto spec = parsePalette (json);
            ASSERT_TRUE (spec) << json;
            // Both variants receive the palette, so the result does not depend on which one the
            // look has selected.
            look.style.dark = look.style.light = derivePalette (*spec);
            // The raw spec is stored beside the derived palettes because applying them also reads
            // it, for the hover and the menu border.
            look.style.spec = spec;
            // Changing the style does not touch the registered colours; they follow with this
            // call.
            look.applyPalette();
        }
        const auto c = [&look] (int id) { return look.findColour (id); };
        EXPECT_GE (ratio (c (juce::PopupMenu::highlightedTextColourId),
                          c (juce::PopupMenu::highlightedBackgroundColourId)),
                   4.5)
            << json;
        EXPECT_GE (ratio (c (juce::TextEditor::highlightedTextColourId), c (juce::TextEditor::highlightColourId)), 4.5)
            << json;
        // The ratio compares the colour channels as they are; the slight transparency of the menu
        // background is not blended in.
        EXPECT_GE (ratio (c (juce::PopupMenu::textColourId), c (juce::PopupMenu::backgroundColourId)), 4.5) << json;
        EXPECT_GE (ratio (c (juce::Label::textColourId), c (juce::ResizableWindow::backgroundColourId)), 4.5) << json;
    }
}

TEST (Palette, TheDefaultLookAppliesThePublishedMenuColours)
{
    LookAndFeel look;
    // A popup's highlight is a stronger mix than the text selection colour 544932 tested above,
    // and its text switches to white.
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff6d5b37u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getAlpha(), 252);
    // 51 of 255 is 20 %.
    EXPECT_EQ (look.findColour (LookAndFeel::menuSeparatorColourId).getAlpha(), 51);
    EXPECT_EQ (look.findColour (LookAndFeel::meterTroughColourId).getARGB(),
               juce::Colour (0xff1b1b1d).darker (0.35f).getARGB());
    // Asks whether the id is registered instead of fetching it, because JUCE asserts on looking up
    // an unknown colour.
    EXPECT_FALSE (look.isColourSpecified (LookAndFeel::tickedTextColourId));

    // A spec hover: the palette text made readable on it.
    look.style.spec = parsePalette (
        R"({"menu": "#272729", "text": "#babbbe", "border": "#4a4a4e", "accent": "#c9a04a", "hover": "#e8e8e8"})");
    // The derived palettes are left alone here, so hover and border are the values that change.
    look.applyPalette();
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xffe8e8e8u);
    // The palette text babbbe reaches only about 1.6 to 1 on e8e8e8, so black replaces it.
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff000000u);
    // The derived palette holds 3c3c3f for the border; the menu border comes from the spec
    // instead.
    EXPECT_EQ (look.findColour (LookAndFeel::menuBorderColourId).getARGB(), 0xff4a4a4eu) << "the raw border colour";
}
} // namespace
} // namespace halvek
