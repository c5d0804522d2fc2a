// One sample file of a loaded kit that is not available, as the kit-loaded report lists it.
#pragma once

#include <cstdint>
#include <string>

namespace halvek::drums
{
struct MissingFile
{
    std::string piece;
    std::string variant;
    std::string articulation; // its name, else its id
    std::string alteration;
    std::string stem; // the stem's name, else its 1-based position in decimal
    std::string file; // as written in the kit description
    std::int32_t velocityLow = 0, velocityHigh = 0;
    std::int32_t layerNumber = 0; // 1-based
    std::int32_t robinNumber = 0; // 1-based

    bool operator== (const MissingFile&) const = default;
};
} // namespace halvek::drums
