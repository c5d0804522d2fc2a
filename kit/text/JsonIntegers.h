// The length of the integer parts of a JSON text's numbers, found by a byte scan before
// juce::JSON sees the text: its reader gathers an integer part's digits into a 64-bit integer
// with no bound, so a number whose integer part has more than 18 digits overflows inside the
// parser (undefined behaviour, and a wrong value at best). Such texts are refused up front.
#pragma once

#include <string_view>

namespace halvek::sampler
{
// The most digits an integer part may have: 10^18 - 1 is the largest run that cannot overflow
// a signed 64-bit accumulator, whatever the digits.
inline constexpr int maxJsonIntegerDigits = 18;

// Whether every number outside strings has an integer part of at most maxJsonIntegerDigits
// digits. Digits after a '.' or an exponent mark are not an integer part (the reader hands those
// numbers to its floating-point scan), and digits inside names (a bare "x1234...") are left to the
// parser, which rejects them. Pass the characters as JUCE reads them (platform::asciiProjection).
bool jsonIntegersFit (std::string_view text);
} // namespace halvek::sampler
