// The length of the integer parts and exponents of a JSON text's numbers, found by a byte scan
// before juce::JSON sees the text: its reader gathers an integer part's digits into a 64-bit
// integer and an exponent's into a 32-bit one, both with no bound, so a number whose integer part
// has more than 18 digits, or whose exponent more than 9 (after its leading zeros), overflows
// inside the parser (undefined behaviour, and a wrong value at best). Such texts are refused.
#pragma once

#include <string_view>

namespace halvek::sampler
{
// The most digits an integer part may have: 10^18 - 1 is the largest run that cannot overflow
// a signed 64-bit accumulator, whatever the digits.
inline constexpr int maxJsonIntegerDigits = 18;
// And for an exponent's significant digits: 10^9 - 1 cannot overflow a signed 32-bit sum.
inline constexpr int maxJsonExponentDigits = 9;

// Whether every number outside strings has an integer part of at most maxJsonIntegerDigits
// digits and an exponent of at most maxJsonExponentDigits significant digits, and every minus sign
// outside strings is followed (after white space) by a digit. A fraction's digits
// are read with no sum, and digits inside names (a bare "x1234...") are left to the parser, which
// rejects them. Pass the characters as JUCE reads them (platform::asciiProjection).
bool jsonIntegersFit (std::string_view text);
} // namespace halvek::sampler
