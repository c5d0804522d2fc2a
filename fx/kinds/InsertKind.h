// One entry of the insert catalogue: a kind's key, names, version, parameters, meters, asset slots,
// factory and the rule that brings old stored values up to date.
#pragma once

#include "fx/kinds/InsertParameter.h"
#include "fx/module/Module.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvek::fx
{
struct InsertMeterSpec
{
    std::string id, label, unit;
};

struct InsertAssetSlot
{
    std::string id, label;
    std::int32_t kind = 0; // 0 audio
};

// Stored parameter values of an insert state, by parameter id.
using StoredParameters = std::map<std::string, float>;
using ModuleFactory = std::unique_ptr<Module> (*)();
// Rewrites values stored under `savedVersion`, an older layout of the kind.
using UpgradeRule = void (*) (std::int32_t savedVersion, StoredParameters& parameters);

struct InsertKind
{
    enum Category : std::int32_t
    {
        eq = 0,
        dynamics = 1,
        colour = 2,
        space = 3,
        amp = 4,
        utility = 5
    };

    std::string key;         // stored identifier, lower_snake, unique
    std::string displayName; // shown to the user
    std::int32_t category = utility;
    std::int32_t version = 1;            // of the parameter layout; stored states carry the version they had
    std::vector<InsertParamSpec> params; // position = setParam index
    std::vector<InsertMeterSpec> meters; // position = meterValue index
    ModuleFactory create = nullptr;
    UpgradeRule upgrade = nullptr;
    std::vector<InsertAssetSlot> assets; // position = setAsset index
};
} // namespace halvek::fx
