// Importing drum-map files against a kit: ".nka" integer arrays in their two pad layouts or per
// kit trigger. The JSON form is read by DrumMapState::readMapFile.
#pragma once

#include "grooves/maps/DrumMap.h"
#include "grooves/maps/NkaTables.h"

#include <optional>

namespace halvek::drums
{
// Map files larger than this are not read.
inline constexpr std::int64_t maxMapFileSize = 1024 * 1024;

// The integers of an ".nka" text: a "%" name line, then one integer a line. None when the file
// is not of that form. Integers beyond 32 bits are kept as out of range (-1).
std::optional<std::vector<std::int32_t>> readNkaIntegers (std::string_view text);

// The entries and unknown names of a pad layout: `secondOffset` is where a row's second note
// lies relative to its first (`stride` apart per row).
std::vector<MapEntry> importNkaTable (const sampler::KitDescription& kit, std::span<const NkaRow> table,
                                      int stride, int secondOffset, const std::vector<std::int32_t>& integers,
                                      std::vector<std::string>& unknownIds);

// A JSON drum-map file's map ("format" "halvek-drum-map", "version" at most 1, a "notes" object);
// triggers it does not name take the free notes of the kit's default mapping.
std::optional<DrumMap> readJsonMap (const sampler::KitDescription& kit, std::string_view json);

// An ".nka" file's map, with the given controller values and name.
std::optional<DrumMap> readNkaMap (const sampler::KitDescription& kit, std::string_view text,
                                   std::int32_t hihatCC, bool invertCC, std::string name);
} // namespace halvek::drums
