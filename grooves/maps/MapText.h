// The map text: the one form in which every drum map is kept, stored and passed. One line per
// kit trigger, "id=note1,note2", "id=note" or "id=-". Parsing is tolerant: unknown keys, bad
// tokens and third notes are skipped silently, the first line for a trigger wins.
#pragma once

#include "kit/record/KitDescription.h"
#include "kit/text/TrimBlanks.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums
{
struct TriggerNotes
{
    std::int32_t trigger = -1; // index into the kit's triggers
    std::vector<std::int32_t> notes;

    bool operator== (const TriggerNotes&) const = default;
};

struct MapEntry
{
    std::string id;
    std::int32_t note1 = -1; // -1 unassigned, else 0..127
    std::int32_t note2 = -1;

    bool operator== (const MapEntry&) const = default;
};

// Lines end at "\n", "\r\n" or a lone "\r"; a last line without an end counts. An empty text has
// no lines; a text ending in a line break has no empty line after it.
std::vector<std::string_view> splitMapLines (std::string_view text);

// Space and tab (and the other ASCII blanks) trimmed off both ends.
using sampler::trimBlanks;

// A token that is a note: not empty, digits only, at most 127. -1 otherwise.
std::int32_t noteOfToken (std::string_view token);

// The text's items in line order, then those of the fallback kit mapping (-1: none) for the
// triggers the text does not name, without the notes the text uses.
std::vector<TriggerNotes> parseMapText (const sampler::KitDescription& kit, int fallbackMapping,
                                        std::string_view text);

// One entry per kit trigger in kit order with the items' notes applied in order.
std::vector<MapEntry> buildMapEntries (const sampler::KitDescription& kit,
                                       const std::vector<TriggerNotes>& items);

std::string writeMapText (const std::vector<MapEntry>& entries);

// The index of the last kit mapping named exactly "Kiru Vazez"; 0 when there is none.
int defaultMappingIndex (const sampler::KitDescription& kit);

// The index of the first kit mapping with exactly this name; -1 when there is none.
int mappingIndex (const sampler::KitDescription& kit, std::string_view name);

// The index of the first kit trigger with exactly this id; -1 when there is none.
int triggerIndex (const sampler::KitDescription& kit, std::string_view id);

inline constexpr const char* productMapName = "Kiru Vazez";
} // namespace halvek::drums
