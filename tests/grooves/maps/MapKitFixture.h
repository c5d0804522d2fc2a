// A small kit record for drum-map tests: triggers by id and mappings by trigger id.
#pragma once

#include "grooves/maps/DrumMap.h"

#include <initializer_list>
#include <memory>

namespace halvek::drums::test
{
// Builds small kits in memory for the map tests, without reading a kit file. mapKit turns a list
// of trigger ids and MappingSpec values, which name triggers by id, into a KitDescription, and
// sharedKit wraps such a record and a path in the shared pointer that the map state's kitHost
// returns.
struct MappingSpec
{
    std::string name;
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> notes;
};

inline sampler::KitDescription mapKit (std::initializer_list<const char*> triggers,
                                       std::vector<MappingSpec> mappings = {})
{
    sampler::KitDescription kit;
    for (const auto* id : triggers)
    {
        sampler::Trigger trigger;
        trigger.id = id;
        kit.triggers.push_back (trigger);
    }
    // The triggers have to be in the kit before this loop, because triggerIndex looks each id up
    // there.
    for (const auto& spec : mappings)
    {
        sampler::Mapping mapping;
        mapping.name = spec.name;
        for (const auto& [id, notes] : spec.notes)
            mapping.notes.push_back ({triggerIndex (kit, id), notes});
        kit.mappings.push_back (mapping);
    }
    return kit;
}

inline std::shared_ptr<const MapKit> sharedKit (sampler::KitDescription record,
                                                std::string path = "/kits/Test.json")
{
    return std::make_shared<const MapKit> (MapKit{std::move (record), std::move (path)});
}
} // namespace halvek::drums::test
