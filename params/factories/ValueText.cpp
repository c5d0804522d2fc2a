// Number formatting and reading shared by the parameters' value texts.
#include "params/factories/ValueText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace halvek::params
{
double roundHalfEven (double value)
{
    // std::nearbyint follows the current rounding mode, which nothing here changes from to-nearest.
    return std::nearbyint (value);
}

juce::String fixedDecimals (double value, int decimals)
{
    std::array<char, 400> buffer {};
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, juce::jmax (0, decimals));
    if (result.ec != std::errc())
        return juce::String (value);
    return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
}

juce::String percentText (float normalised)
{
    const double percent = std::isfinite (normalised) ? roundHalfEven ((double) normalised * 100.0) : 0.0;
    return juce::String ((juce::int64) percent) + " %";
}

float readPercentage (const juce::String& text)
{
    const auto number = text.retainCharacters ("0123456789.").getDoubleValue() / 100.0;
    return (float) juce::jlimit (0.0, 1.0, number);
}
} // namespace halvek::params
