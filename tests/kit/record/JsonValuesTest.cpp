// Clamped number conversions: huge, negative, boolean and fractional values stay defined.
#include "kit/record/JsonValues.h"

#include "tests/kit/record/ThrowsWith.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvek::sampler
{
// Converts JSON numbers and booleans to int and float and checks the edges. A fraction is dropped
// toward zero, and a value outside the target range stops at the nearest limit. The optional
// readers add a fallback for an absent key, but a value of the wrong type still raises the JSON
// library's own error.
TEST (JsonValues, IntegersAreTruncatedAndClampedAsDoubles)
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();
    // 64.9 and -64.9 give 64 and -64, so a negative value is not rounded down to -65.
    const std::pair<Json, int> cases[] = {
        { Json (64.9), 64 },    { Json (-64.9), -64 },     { Json (true), 1 },
        { Json (false), 0 },    { Json (1e300), maxInt },  { Json (-1e300), minInt },
        { Json (18446744073709551615ull), maxInt },        { Json (-9223372036854775807ll), minInt },
        { Json (2147483647), maxInt },
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ (jsonToInt (json), expected) << json.dump();
}

TEST (JsonValues, FloatsAreClampedToTheirRange)
{
    EXPECT_EQ (jsonToFloat (Json (1e300)), std::numeric_limits<float>::max());
    EXPECT_EQ (jsonToFloat (Json (-1e300)), std::numeric_limits<float>::lowest());
    EXPECT_EQ (jsonToFloat (Json (0.5)), 0.5f);
}

TEST (JsonValues, OptionalReadsFollowTheLibrarysValueAccess)
{
    // The text under s is present, so its fallback 0 is not used and the type error comes through.
    const Json object = { { "n", 3.7 }, { "s", "x" } };
    EXPECT_EQ (optionalInt (object, "n", 9), 3);
    EXPECT_EQ (optionalInt (object, "missing", 9), 9);
    EXPECT_EQ (optionalFloat (object, "missing", 1.5f), 1.5f);
    EXPECT_EQ (testing::errorOf ([&] { optionalInt (object, "s", 0); }),
               "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ (testing::errorOf ([&] { optionalFloat (Json::array(), "n", 0); }),
               "[json.exception.type_error.306] cannot use value() with array");
}
} // namespace halvek::sampler
