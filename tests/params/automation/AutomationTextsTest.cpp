// Texts of bound automation parameters: plain values shown through the mixer text, typed texts read
// back into normalised values.
#include "params/automation/AutomationTexts.h"
#include "params/ids/MixerRanges.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Other characters are dropped before the number is read, so "1e5" becomes "15" and not an
// exponent. Reading stops at a second point, and text without a usable number gives 0.
TEST (AutomationTexts, TypedNumbersKeepOnlySignsDigitsAndPoints)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = { { "-6.0 dB", -6.0f }, { "12", 12.0f }, { "abc", 0.0f }, { "", 0.0f }, { "-", 0.0f },
                  { "<25", 25.0f },     { ".5", 0.5f },  { "1.2.3", 1.2f }, { "1e5", 15.0f }, { "--3", 0.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (readAutomationNumber (c.text), c.value) << c.text;
}

// The typed number is clamped first and then normalised: -90 becomes -60 and so 0, 40 becomes 12
// and so 1. Text without digits reads as 0 dB, which lies at 60/72.
TEST (AutomationTexts, TextToValueClampsIntoTheRangeAndNormalises)
{
    const auto range = mixer::parameterSpec (mixer::What::volume).range; // -60..12
    const auto fromText = automationTextValue (range);
    EXPECT_FLOAT_EQ (fromText ("-6.0 dB"), 54.0f / 72.0f);
    EXPECT_FLOAT_EQ (fromText ("no digits"), 60.0f / 72.0f);
    EXPECT_FLOAT_EQ (fromText ("-90"), 0.0f);
    EXPECT_FLOAT_EQ (fromText ("40"), 1.0f);
}

TEST (AutomationTexts, ValueToTextShowsThePlainValueWithoutSnapping)
{
    const auto address = *mixer::parseParameterId ("return:room.volume");
    const auto range = mixer::parameterSpec (address).range;
    // The place 60/72 is 0 dB on this range, and the -2 passed here shifts the shown value to -2.0
    // dB.
    const auto toText = automationValueText (address, range, { -2.0f, {} });
    EXPECT_EQ (toText (60.0f / 72.0f), "-2.0 dB");
    EXPECT_EQ (toText (0.0f), "-inf");

    const auto decay = *mixer::parseParameterId ("bus:kick.decay");
    EXPECT_EQ (automationValueText (decay, mixer::parameterSpec (decay).range, {}) (0.5f), "224 ms");
}
} // namespace
} // namespace halvek::drums
