// Decimal digit fields: plain digits read, anything else or anything too large refused.
#include "params/ids/DecimalField.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct FieldCase
{
    std::string text;
    std::optional<int> expected;
};

TEST (DecimalField, ReadsDigitsAndRefusesEverythingElse)
{
    const FieldCase cases[]{
        {"0", 0},
        {"7", 7},
        {"03", 3},
        {"31", 31},
        {"000000000000000000042", 42},
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ (halvek::parseDecimalField (c.text), c.expected) << '"' << c.text << '"';
}

TEST (DecimalField, ValueThatDoesNotFitIsRefusedNeverWrapped)
{
    // 2^32 + 3 would wrap to 3 in a 32-bit accumulator; 2^31 to INT_MIN.
    for (const char* text : {"2147483648", "4294967299", "99999999999", "18446744073709551619"})
        EXPECT_EQ (halvek::parseDecimalField (text), std::nullopt) << text;
}

} // namespace
