// The registry of measured kits: its key text and its reference counting.
#include "host/measure/MeasuredKits.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvek::drums
{
// Pins the key text, whose parts are joined by "|", and then follows one key through the shared
// registry that MeasuredMark objects fill.
TEST (MeasuredKits, KeyJoinsPathStampAndPreloadInSignedDecimal)
{
    EXPECT_EQ (measureCacheKey ("/k/kit.json", 1700000000123LL, 16384), "/k/kit.json|1700000000123|16384");
    EXPECT_EQ (measureCacheKey ("a", -5, 0), "a|-5|0");
}

TEST (MeasuredKits, AKeyStaysRegisteredWhileAnyMarkOfItLives)
{
    // The registry is reached without an object, so the key must be one that no other live mark
    // holds.
    const auto key = measureCacheKey ("/registry/test.json", 1, 16384);
    EXPECT_FALSE (measuredKitsContain (key));
    auto first = std::make_unique<MeasuredMark> (key);
    auto second = std::make_unique<MeasuredMark> (key);
    EXPECT_TRUE (measuredKitsContain (key));
    // Dropping one of two equal marks must not remove the key.
    first.reset();
    EXPECT_TRUE (measuredKitsContain (key));
    second.reset();
    EXPECT_FALSE (measuredKitsContain (key));
}
} // namespace halvek::drums
