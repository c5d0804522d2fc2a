// Shorthands that let the kind tables read like their reference tables: one row per parameter.
#pragma once

#include "fx/kinds/InsertKind.h"

#include <initializer_list>

namespace halvek::fx::kinds
{
// Chooses which of the two booleans row() sets on a spec. The enumerators exclude each other, so a
// row is never both primary and advanced; neither leaves both false.
enum class Flags
{
    primary,
    advanced,
    neither
};

// Builds one spec from positional arguments. The numbers are minimum, maximum, default in that
// order, and nothing here checks them, so a stepped row must give its own range: three labels need
// 0 and 2.
inline InsertParamSpec row (const char* id, const char* label, float minValue, float maxValue,
                            float defaultValue, std::initializer_list<const char*> choices, const char* unit,
                            std::int32_t scale, Flags flags, std::int32_t offEnd = InsertParamSpec::noOffEnd)
{
    InsertParamSpec spec;
    spec.id = id;
    spec.label = label;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.defaultValue = defaultValue;
    spec.choices.assign (choices.begin(), choices.end());
    spec.unit = unit;
    spec.scale = scale;
    spec.primary = flags == Flags::primary;
    spec.advanced = flags == Flags::advanced;
    spec.offEnd = offEnd;
    return spec;
}

// Covers only what every kind has. The factory and upgrade rule stay null and the meters and asset
// slots empty; a family table fills in what it needs after the push.
inline InsertKind kind (const char* key, const char* displayName, std::int32_t category, std::int32_t version,
                        std::vector<InsertParamSpec> params)
{
    InsertKind entry;
    entry.key = key;
    entry.displayName = displayName;
    entry.category = category;
    entry.version = version;
    entry.params = std::move (params);
    return entry;
}

constexpr auto P = Flags::primary;
constexpr auto A = Flags::advanced;
constexpr auto offMin = InsertParamSpec::offAtMin;
constexpr auto offMax = InsertParamSpec::offAtMax;

// The tables of each family, in catalogue order.
std::vector<InsertKind> dynamicsKinds();
std::vector<InsertKind> toneKinds();
std::vector<InsertKind> reverbKinds();
} // namespace halvek::fx::kinds
