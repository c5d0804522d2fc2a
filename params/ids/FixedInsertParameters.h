// The insert parameters whose description does not come from the insert catalogue: "link" and
// "bypass" of every kind, and the stepped release of "bus_comp".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums
{

struct FixedInsertParameter
{
    std::string label;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    std::vector<std::string> choices; // the text of value 0 first
    std::string unit;                 // empty: no unit
};

/** The fixed description of a parameter of an insert kind, or none when the catalogue describes
    it. Bypass 0 reads "On" (the insert works) and 1 "Off". */
std::optional<FixedInsertParameter> fixedInsertParameter (std::string_view type, std::string_view parameter);

} // namespace halvek::drums
