// The integer-part scan that keeps juce::JSON's reader from overflowing: which digit runs count.
#include "kit/text/JsonIntegers.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek::sampler
{
TEST (JsonIntegers, RefusesOnlyIntegerPartsLongerThanEighteenDigits)
{
    const std::string eighteen (18, '9');
    const std::string nineteen = "1" + eighteen;
    const struct
    {
        const char* what;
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
        {"a long exponent", "[1e" + nineteen + "]", true},
        {"a long signed exponent", "[1.5E-" + nineteen + "]", true},
        {"in a double-quoted string", "[\"" + nineteen + "\"]", true},
        {"in a single-quoted string", "['" + nineteen + "']", true},
        {"after an escaped quote", "[\"\\\"" + nineteen + "\"]", true},
        {"after a string ends", "[\"a\", " + nineteen + "]", false},
        {"part of a bare name", "[x" + nineteen + "]", true},
        {"two short numbers side by side", "[" + eighteen + "," + eighteen + "]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonIntegersFit (c.text), c.fits) << c.what;
}
} // namespace halvek::sampler
