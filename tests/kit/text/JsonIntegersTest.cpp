// The scan that keeps juce::JSON's reader from overflowing: which digit runs count, and how far.
#include "kit/text/JsonIntegers.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek::sampler
{
// Runs a table of JSON texts through a scan that accepts or refuses the whole text by the length
// of its digit runs. Integer parts may have eighteen digits and exponents nine, while digits in
// fractions, strings and bare names do not count.
TEST (JsonIntegers, RefusesIntegerPartsOverEighteenDigitsAndExponentsOverNine)
{
    // 999999999999999999 is below 9223372036854775807, the largest signed 64-bit integer, so a run
    // of eighteen digits cannot overflow one.
    const std::string eighteen (18, '9');
    // 1999999999999999999 would still fit in 64 bits but is refused, because the limit is on the
    // number of digits and not on the value.
    const std::string nineteen = "1" + eighteen;
    const struct
    {
        const char* what;
        // A std::string with an explicit length can hold the zero byte of the cut text. That
        // literal is written in two pieces because \0 followed directly by 123 would be read as
        // the octal escape \012.
        std::string text;
        bool fits;
    } cases[] = {
        {"no numbers", "{\"a\": true}", true},
        {"eighteen nines", "[" + eighteen + "]", true},
        {"negative eighteen", "[-" + eighteen + "]", true},
        {"nineteen digits", "[" + nineteen + "]", false},
        {"negative nineteen", "{\"a\": -" + nineteen + "}", false},
        {"nineteen before a fraction", "[" + nineteen + ".5]", false},
        {"nineteen before an exponent", "[" + nineteen + "e2]", false},
        {"a long fraction", "[0." + nineteen + "]", true},
        {"a nine-digit exponent", "[1e999999999]", true},
        {"a ten-digit exponent", "[1e1000000000]", false},
        {"a ten-digit signed exponent", "[1.5E-1000000000]", false},
        {"an exponent after a fraction point", "[1.e1000000000]", false},
        {"leading zeros of an exponent", "[2e00000000000000000000001]", true},
        {"in a double-quoted string", "[\"" + nineteen + "\"]", true},
        {"in a single-quoted string", "['" + nineteen + "']", true},
        {"after an escaped quote", "[\"\\\"" + nineteen + "\"]", true},
        {"after a string ends", "[\"a\", " + nineteen + "]", false},
        {"part of a bare name", "[x" + nineteen + "]", true},
        {"two short numbers side by side", "[" + eighteen + "," + eighteen + "]", true},
        {"white space after a minus", "[- \n5]", true},
        {"a letter after a minus", "[-p" + eighteen + "]", false},
        {"a minus at the end", "[-", false},
        {"a minus before the end of a cut text", std::string ("[-\0" "123", 6), false},
        {"a minus in a string", "[\"-x\"]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonIntegersFit (c.text), c.fits) << c.what;
}
} // namespace halvek::sampler
