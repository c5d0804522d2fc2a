// The insert catalogue: the kind tables with their factories, lookups, values and upgrades.
#include "fx/catalogue/InsertCatalogue.h"

#include "fx/catalogue/InsertFactories.h"
#include "fx/kinds/InsertKindTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace halvek::fx
{
namespace
{
// Turns the kind table into one shared catalogue and answers questions about it by key. The first
// call of insertCatalogue() runs build(), which copies the table and gives its entries their
// factories; later calls return the same vector. The keyed functions go through findInsertKind and
// turn its null into their own fallback, such as version 1 or meter 0. This counter rises once per
// build and is the only state here that changes afterwards.
std::atomic<int> builds{0};

// One factory per catalogue position for kinds whose module does not exist yet: it names the key.
template <std::size_t Index> std::unique_ptr<Module> notBuilt()
{
    // The position is a template argument because the factory takes no parameter that could carry
    // it.
    throw std::runtime_error (insertKindTable()[Index].key + ": insert kind not built yet");
}

template <std::size_t... Index>
constexpr std::array<ModuleFactory, sizeof...(Index)> notBuiltFactories (std::index_sequence<Index...>)
{
    return {&notBuilt<Index>...};
}

std::vector<InsertKind> build()
{
    builds.fetch_add (1);
    constexpr auto placeholders = notBuiltFactories (std::make_index_sequence<insertKindCount>());
    auto catalogue = insertKindTable();
    // The second bound keeps placeholders[i] in range should the table ever be longer than
    // insertKindCount.
    for (std::size_t i = 0; i < catalogue.size() && i < placeholders.size(); ++i)
    {
        const auto factory = builtModuleFactory (catalogue[i].key);
        catalogue[i].create = factory != nullptr ? factory : placeholders[i];
    }
    return catalogue;
}
} // namespace

const std::vector<InsertKind>& insertCatalogue()
{
    // A function-local static is initialised once even when threads race, and the entries never
    // move, so pointers from findInsertKind stay valid while the process runs.
    static const std::vector<InsertKind> catalogue = build();
    return catalogue;
}

const InsertKind* findInsertKind (std::string_view key)
{
    for (const auto& entry : insertCatalogue())
        if (entry.key == key)
            return &entry;
    return nullptr;
}

std::int32_t insertKindVersion (std::string_view key)
{
    const auto* entry = findInsertKind (key);
    return entry != nullptr ? entry->version : 1;
}

std::vector<std::pair<std::string, std::string>> insertKindNames()
{
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& entry : insertCatalogue())
        names.emplace_back (entry.key, entry.displayName);
    return names;
}

float effectiveValue (const InsertParamSpec& spec, float stored) noexcept
{
    // Only NaN and infinities are replaced; a finite value outside the parameter's range passes
    // unclamped.
    return std::isfinite (stored) ? stored : spec.defaultValue;
}

float storedParameterValue (std::string_view key, const std::string& id, const StoredParameters& stored)
{
    const InsertParamSpec* spec = nullptr;
    if (const auto* entry = findInsertKind (key))
        for (const auto& candidate : entry->params)
            if (candidate.id == id)
            {
                spec = &candidate;
                break;
            }
    const auto value = stored.find (id);
    // Without a spec there is no default to fall back on: a stored 0.7 is still returned, while
    // NaN or a missing value gives 0.
    if (spec == nullptr)
        return value != stored.end() && std::isfinite (value->second) ? value->second : 0.0f;
    return value != stored.end() ? effectiveValue (*spec, value->second) : spec->defaultValue;
}

std::int32_t upgradeStoredParameters (std::string_view key, std::int32_t savedVersion,
                                      StoredParameters& parameters)
{
    const auto* entry = findInsertKind (key);
    if (entry == nullptr || savedVersion >= entry->version)
        return savedVersion;
    // The hook runs once with the saved version, so going from 1 to 3 is a single call that must
    // cover both steps. A kind without a hook still moves to its new version with the values
    // unchanged.
    if (entry->upgrade != nullptr)
        entry->upgrade (savedVersion, parameters);
    return entry->version;
}

std::optional<std::int32_t> reductionMeterIndex (std::string_view key)
{
    const auto* entry = findInsertKind (key);
    // An unknown key gives meter 0, whereas a known kind without a "gr" meter gives no index at
    // all.
    if (entry == nullptr)
        return 0;
    for (std::size_t i = 0; i < entry->meters.size(); ++i)
        if (entry->meters[i].id == "gr")
            return (std::int32_t)i;
    return std::nullopt;
}

int insertCatalogueBuilds() noexcept
{
    return builds.load();
}
} // namespace halvek::fx
