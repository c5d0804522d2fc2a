// The product header's colours and fonts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiru::palette
{
inline const juce::Colour brightText{0xfff2f2f2}, dimText{0xff8b9098}, normalText{0xffb4b8bf}, accent{0xffc9a04a},
    outline{0xff3a3d43}, panel{0xff1a1b1e}, field{0xff141518}, raised{0xff2e3035}, track{0xff0b0b0d},
    alert{0xffd75547}, selected{0xff1c1c1e}, rule{0xff4a4d53};
} // namespace kiru::palette

namespace kiru::headerFonts
{
// A face at height h with t pixels of tracking.
juce::Font headerFont (juce::Typeface::Ptr face, float height, float tracking);
juce::Font kitButtonFont();
juce::Font presetFont();
juce::Font masterLabelFont();
juce::Font masterValueFont();
// The wordmark: SemiBold at 25 with the tracking that keeps the width it has at 23.
juce::Font wordmarkFont();
float wordmarkWidth (float height);
float wordmarkTracking();
inline constexpr const char* wordmark = "KIRU VAZEZ";
} // namespace kiru::headerFonts
