// Fixed descriptions of the link, bypass and stepped release parameters.
#include "params/ids/FixedInsertParameters.h"

namespace halvek::drums
{

// Matches link and bypass by the parameter alone, whatever the type, and release_steps only
// together with bus_comp. Each hit builds a new record, so callers may keep or change it freely.
std::optional<FixedInsertParameter> fixedInsertParameter (std::string_view type, std::string_view parameter)
{
    if (parameter == "link")
        return FixedInsertParameter{"Link", 0.0f, 1.0f, 0.0f, {"Off", "On"}, {}};
    if (parameter == "bypass")
        return FixedInsertParameter{"Bypass", 0.0f, 1.0f, 0.0f, {"On", "Off"}, {}};
    // The six choices stand for the whole values 0 to 5, so their order must agree with the steps
    // that insertParameterValue returns: 4 for 1.6 s and 5 for Auto.
    if (type == "bus_comp" && parameter == "release_steps")
        return FixedInsertParameter{"Release", 0.0f, 5.0f, 0.0f, {"0.1", "0.2", "0.4", "0.8", "1.6", "Auto"},
                                    "s"};
    return std::nullopt;
}

} // namespace halvek::drums
