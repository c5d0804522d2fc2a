// A whole drum map as one value, and the kit it is read against.
#pragma once

#include "grooves/maps/MapText.h"

#include <memory>
#include <string>
#include <vector>

namespace halvek::drums
{
struct DrumMap
{
    std::vector<MapEntry> entries; // one per kit trigger, in kit order
    std::int32_t hihatCC = 4;      // 0..127
    bool invertCC = false;
    std::string name;
    std::vector<std::string> unknownIds; // names of an imported file that the kit lacks

    bool operator== (const DrumMap&) const = default;
};

// The loaded kit as the drum maps see it: its record and the path it was loaded from.
struct MapKit
{
    sampler::KitDescription record;
    std::string path;
};
} // namespace halvek::drums
