// The kit description ("halvek-kit" version 1) of a planned kit, and its content record.
#pragma once

#include "tools/kitimport/KitPlan.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace halvek::tools::kitimport
{
// Where a take's sample lies in the pack, and its level and tuning.
struct TakeEntry
{
    std::string name; // the pack entry
    double trimDb = 0.0;
    double pitchCents = 0.0;
};

struct DocumentInputs
{
    std::string name;
    std::string packIdHex;
    // Per piece: whether its stem is stereo. Per take: its entry.
    std::function<bool (const PlannedPiece&)> stereo;
    std::function<TakeEntry (const PlannedTake&)> take;
};

nlohmann::json kitDocument (const KitPlan& plan, const DocumentInputs& inputs);

// The content record ("content.json"): the content version, the licence and the credits of the
// recordings, and where they came from.
nlohmann::json contentRecord (const HydrogenKit& kit, const std::string& name, int contentVersion);
} // namespace halvek::tools::kitimport
