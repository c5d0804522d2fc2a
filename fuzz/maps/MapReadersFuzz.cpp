// Fuzzes the drum-map file readers (".hmap" JSON and ".nka" arrays) against a small kit: the
// first byte picks the reader, the rest is the file. A result always has one entry per trigger.
#include "grooves/maps/MapImport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
const halvek::sampler::KitDescription& kit()
{
    static const auto made = []
    {
        halvek::sampler::KitDescription k;
        for (const char* id : {"kick_main", "snare_main", "tom_1", "hihat_edge_closed", "xhat_open_1"})
        {
            halvek::sampler::Trigger trigger;
            trigger.id = id;
            k.triggers.push_back (trigger);
        }
        halvek::sampler::Mapping mapping;
        mapping.name = "Kiru Vazez";
        mapping.notes.push_back ({0, {36}});
        mapping.notes.push_back ({1, {38, 40}});
        k.mappings.push_back (mapping);
        return k;
    }();
    return made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view text (reinterpret_cast<const char*> (data) + 1, size - 1);
    const auto map = (data[0] & 1) != 0 ? halvek::drums::readNkaMap (kit(), text, 4, false, "fuzz")
                                        : halvek::drums::readJsonMap (kit(), text);
    if (map.has_value() && map->entries.size() != kit().triggers.size())
        __builtin_trap();
    return 0;
}
