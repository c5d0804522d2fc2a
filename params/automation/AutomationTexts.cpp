// Value texts of bound automation parameters.
#include "params/automation/AutomationTexts.h"

#include <charconv>
#include <cmath>
#include <string>

namespace halvek::drums
{
// Builds the two text functions of a bound slot, one for each direction. Both capture the range by
// value and so do not depend on the caller's objects; the value text goes through
// formatMixerValue, while typed text goes through readAutomationNumber.
std::function<juce::String (float)> automationValueText (const mixer::ParameterAddress& address,
                                                         const juce::NormalisableRange<float>& range,
                                                         const MixerTextContext& context)
{
    return [address, range, context] (float normalised)
    { return formatMixerValue (address, range.convertFrom0to1 (normalised), context); };
}

std::function<float (const juce::String&)> automationTextValue (const juce::NormalisableRange<float>& range)
{
    return [range] (const juce::String& text)
    {
        // With a range of -60 to 12, a typed "20 dB" reads 20, is clamped to 12 and becomes 1.0.
        const float plain = juce::jlimit (range.start, range.end, readAutomationNumber (text));
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (plain));
    };
}

float readAutomationNumber (const juce::String& text)
{
    const auto kept = text.retainCharacters ("-0123456789.").toStdString();
    float value = 0.0f;
    // Parsing stops at the first character that does not fit, so "1.2.3" reads 1.2, while "--5" or
    // a number too large for a float gives 0.
    const auto result = std::from_chars (kept.data(), kept.data() + kept.size(), value);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return 0.0f;
    return value;
}
} // namespace halvek::drums
