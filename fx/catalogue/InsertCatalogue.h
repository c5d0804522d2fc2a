// The insert catalogue: every insert kind in order, looked up by key, with the factory of its
// module. Built once on first use from any thread, immutable afterwards, so it needs no lock.
#pragma once

#include "fx/kinds/InsertKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvek::fx
{
// The 25 kinds in catalogue order. `create` of a kind whose module is not built yet throws
// std::runtime_error "<key>: insert kind not built yet".
const std::vector<InsertKind>& insertCatalogue();

// The entry whose key equals `key` byte for byte; null when there is none.
const InsertKind* findInsertKind (std::string_view key);

// The kind's layout version; 1 for a key the catalogue does not hold.
std::int32_t insertKindVersion (std::string_view key);

// (key, display name) of every kind in catalogue order.
std::vector<std::pair<std::string, std::string>> insertKindNames();

// What a stored value means: a value that is not finite as a float reads as the default.
float effectiveValue (const InsertParamSpec& spec, float stored) noexcept;

// The value of parameter `id` of an insert of kind `key` for display and editing: the stored value
// when `stored` holds one, else the catalogue default, else 0 (kind or id unknown).
float storedParameterValue (std::string_view key, const std::string& id, const StoredParameters& stored);

// Brings values stored under `savedVersion` up to the kind's version and answers the version the
// state has afterwards: the kind's version when it was higher, else the saved one (kept also for a
// key the catalogue does not hold).
std::int32_t upgradeStoredParameters (std::string_view key, std::int32_t savedVersion,
                                      StoredParameters& parameters);

// The meter a gain-reduction display reads for kind `key`: the first meter "gr"; none when the kind
// has no such meter (the display reads 0); meter 0 for a key the catalogue does not hold.
std::optional<std::int32_t> reductionMeterIndex (std::string_view key);

// How many times the catalogue was built in this process (1 once anyone looked).
int insertCatalogueBuilds() noexcept;
} // namespace halvek::fx
