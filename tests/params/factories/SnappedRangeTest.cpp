// Ranges rebuilt with function mappings and caller-supplied snapping.
#include "params/factories/SnappedRange.h"

#include <gtest/gtest.h>

namespace halvek::params
{
namespace
{
// An empty snap function is passed, so what is compared is the mapping itself, for a one-sided and
// a symmetric skew.
TEST (SnappedRange, MapsLikeTheSourceRangeSkewIncluded)
{
    const juce::NormalisableRange<float> skewed (20.0f, 20000.0f, 0.0f, 0.3f);
    juce::NormalisableRange<float> symmetric (-50.0f, 50.0f, 0.0f, 0.5f, true);
    for (const auto& source : { skewed, symmetric })
    {
        const auto result = detail::snapped (source, {});
        for (const float normalised : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f })
            EXPECT_FLOAT_EQ (result.convertFrom0to1 (normalised), source.convertFrom0to1 (normalised));
        // A value 100 beyond the end has to map to 1, so the rebuilt mapping must clamp its input.
        EXPECT_FLOAT_EQ (result.convertTo0to1 (source.end + 100.0f), 1.0f);
        // The mapping runs through functions, but the skew fields are still carried over for code
        // that reads them.
        EXPECT_FLOAT_EQ (result.skew, source.skew);
        EXPECT_EQ (result.symmetricSkew, source.symmetricSkew);
        EXPECT_FLOAT_EQ (result.interval, 0.0f);
    }
}

// The source range has a step of 1, yet 3.37 stays 3.37: its interval is not used for snapping.
TEST (SnappedRange, WithoutASnapFunctionValuesAreOnlyClamped)
{
    const auto result = detail::snapped ({ 0.0f, 10.0f, 1.0f }, {});
    EXPECT_FLOAT_EQ (result.snapToLegalValue (12.0f), 10.0f);
    EXPECT_FLOAT_EQ (result.snapToLegalValue (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (result.snapToLegalValue (3.37f), 3.37f);
}

// Clamping comes after the function. 3.3 rounds to 3.5, while 9.5 becomes 109.5 and is brought
// back to 10.
TEST (SnappedRange, TheSnapFunctionDecidesAndIsClampedToTheRange)
{
    const auto result = detail::snapped ({ 0.0f, 10.0f }, [] (float v) { return std::round (v * 2.0f) / 2.0f + 100.0f * (v > 9.0f); });
    EXPECT_FLOAT_EQ (result.snapToLegalValue (3.3f), 3.5f);
    EXPECT_FLOAT_EQ (result.snapToLegalValue (9.5f), 10.0f);
}

// With its old range the parameter would have stored 0.3 as 0.25.
TEST (SnappedRange, WithSnappingReplacesTheParametersRange)
{
    auto p = withSnapping (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p", 1 }, "P",
                                                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.25f), 0.0f),
                           {});
    juce::AudioProcessorParameter& base = *p;
    base.setValue (0.3f);
    EXPECT_FLOAT_EQ (p->get(), 0.3f); // no longer snapped to quarters
    EXPECT_FLOAT_EQ (p->range.interval, 0.0f);
}
} // namespace
} // namespace halvek::params
