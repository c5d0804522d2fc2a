// One parameter of an insert kind as the catalogue describes it; also the record in which the kit
// surface and the skin describe the parameters they show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::fx
{
struct InsertParamSpec
{
    enum Scale : std::int32_t
    {
        linear = 0,
        logarithmic = 1, // frequencies, Q, ratios, source impedance
        centred = 2      // editors give it a skew of 0.5 about the middle of the range
    };
    enum OffEnd : std::int32_t
    {
        noOffEnd = 0,
        offAtMin = 1,
        offAtMax = 2
    };

    std::string id;    // the name under which an insert state stores the value
    std::string label; // shown to the user
    float minValue = 0.0f, maxValue = 1.0f;
    float defaultValue = 0.0f;
    // Labels of a stepped parameter: the value is the index of the chosen label and the range is
    // 0 .. count - 1. Empty for a continuous parameter.
    std::vector<std::string> choices;
    std::string unit; // "dB", "ms", "s", "Hz", "kHz", "%", ":1", "dBm", "ohm" or empty
    std::int32_t scale = linear;
    bool primary = true;   // an ordinary control of the kind
    bool advanced = false; // a voicing or tuning parameter
    std::int32_t offEnd = noOffEnd;
};

// True when `value` lies at the end of the range that reads as "off": within 0.1 % of that end's
// magnitude (so an end of 0 needs exactly 0).
bool readsAsOff (const InsertParamSpec& spec, float value) noexcept;
} // namespace halvek::fx
