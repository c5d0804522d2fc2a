// Number formatting and reading shared by the parameters' value texts.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::params
{
// Nearest integer, ties to the even one (2.5 -> 2, 3.5 -> 4).
double roundHalfEven (double value);

// The value with exactly `decimals` digits after the point, independent of the C locale.
juce::String fixedDecimals (double value, int decimals);

// A normalised value shown as a whole percentage: 0.25 -> "25 %".
juce::String percentText (float normalised);

// Typed percentage text as a normalised value: only digits and points count ("12.5%" -> 0.125);
// the result is clamped to 0..1, since a typed "150" must not leave the parameter's range.
float readPercentage (const juce::String& text);
} // namespace halvek::params
