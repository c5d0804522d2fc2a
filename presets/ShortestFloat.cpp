// Shortest round-trip text of a 32-bit float through std::to_chars (never the locale's "%g").
#include "presets/ShortestFloat.h"

#include <charconv>
#include <cmath>

namespace halvek
{
// Narrows the value to a float and tries one significant digit, then two, up to nine, until the
// text parses back to the same float: 0.1 stops at one digit, 16777216 needs eight.
std::optional<juce::String> shortestFloat (double value)
{
    const auto f = static_cast<float> (value);
    if (!std::isfinite (f))
        return std::nullopt;
    char buffer[32];
    for (int precision = 1; precision <= 9; ++precision)
    {
        const auto written =
            std::to_chars (buffer, buffer + sizeof (buffer), f, std::chars_format::general, precision);
        if (written.ec != std::errc())
            continue;
        float back = 0.0f;
        const auto read = std::from_chars (buffer, written.ptr, back);
        // Reading must also consume the whole text, not just a matching prefix.
        if (read.ec == std::errc() && read.ptr == written.ptr && back == f)
            return juce::String (buffer, (size_t)(written.ptr - buffer));
    }
    return std::nullopt;
}
} // namespace halvek
