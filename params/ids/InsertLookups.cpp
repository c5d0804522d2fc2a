// Lookups in the insert chains and the kit's declared chains.
#include "params/ids/InsertLookups.h"

#include "params/ids/FixedInsertParameters.h"
#include "params/ids/InsertParameterId.h"
#include "params/ids/KitLookups.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Answers questions about insert chains addressed by channel id and slot. The type, value and
// label lookups all reach the insert through insertAt, which turns a missing chain or slot into
// null, so they end in a fallback instead of an access out of range. The functions that take a
// text id parse it first, and a value is then sought among the stored parameters, in the
// catalogue's defaults and at last as 0. Old return size ids are translated separately by
// resolveAlias. Nothing here changes the chains or keeps state between calls.
constexpr std::string_view returnPrefix = "return:";
constexpr std::string_view sizeSuffix = ".size";

// Steps of the stepped release: 0.1, 0.2, 0.4, 0.8 and 1.6 s are "release" 0..3 plus the
// "release_1600" switch; "release" from 3.5 up is Auto.
constexpr float releaseAutoFrom = 3.5f;
constexpr float releaseStepAuto = 5.0f;
constexpr float releaseStep1600 = 4.0f;

} // namespace

// The pointer leads into the caller's chains and holds only until that chain is resized or
// removed.
const InsertState* insertAt (const InsertChains& chains, std::string_view channel, int slot)
{
    const auto chain = chains.find (std::string (channel));
    // The test for a missing chain must come first, because the size test reads chain->second.
    if (chain == chains.end() || slot < 0 || static_cast<std::size_t> (slot) >= chain->second.size())
        return nullptr;
    return &chain->second[static_cast<std::size_t> (slot)];
}

std::string insertTypeAt (const InsertChains* chains, std::string_view channel, int slot)
{
    if (chains == nullptr)
        return {};
    const auto* insert = insertAt (*chains, channel, slot);
    return insert != nullptr ? insert->type : std::string();
}

float chainParameterValue (const InsertChains& chains, std::string_view channel, int slot,
                           const std::string& parameter, const InsertCatalogueView& catalogue)
{
    const auto* insert = insertAt (chains, channel, slot);
    if (insert == nullptr)
        return 0.0f;

    // A stored value that is no finite float (1e300 in the JSON) reads as if it were not stored.
    if (const auto stored = insert->params.find (parameter);
        stored != insert->params.end() && std::isfinite (stored->second))
        return stored->second;

    // An unset callback is skipped, since calling an empty std::function throws; the value then
    // ends as 0, as it does when the catalogue knows no default.
    if (catalogue.parameterDefault)
        if (const auto value = catalogue.parameterDefault (insert->type, parameter))
            return *value;

    return 0.0f;
}

float insertParameterValue (const InsertChains* chains, std::string_view id,
                            const InsertCatalogueView& catalogue)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed || chains == nullptr)
        return 0.0f;

    // Dereferences both the chains and the parsed id, so it may only be created after the check
    // above has ruled out null and a failed parse.
    const auto value = [&] (const std::string& parameter)
    { return chainParameterValue (*chains, parsed->channel, parsed->slot, parameter, catalogue); };

    if (parsed->parameter == "release_steps")
    {
        // Auto is tested before the switch and wins over it. Release 2 with the switch off reads 2
        // (0.4 s), release 2 with release_1600 at 1 reads 4 (1.6 s), and release 4 reads 5 (Auto)
        // whatever the switch holds.
        const float release = value ("release");
        if (release >= releaseAutoFrom)
            return releaseStepAuto;
        if (value ("release_1600") > 0.5f)
            return releaseStep1600;
        return release;
    }

    if (parsed->parameter == "bypass")
    {
        // The flag is a field of the insert and not an entry of params, so the general lookup
        // below would not see it.
        const auto* insert = insertAt (*chains, parsed->channel, parsed->slot);
        return insert != nullptr && insert->bypass ? 1.0f : 0.0f;
    }

    return value (parsed->parameter);
}

// Having no value is kept apart from a declared 0, so a caller can tell whether the kit says
// anything. Unlike chainParameterValue, this asks no catalogue for a default.
std::optional<float> kitChainValue (const sampler::KitDescription* kit, std::string_view channel, int slot,
                                    const std::string& parameter)
{
    if (kit == nullptr || slot < 0)
        return std::nullopt;

    for (const auto& chain : kit->chains)
    {
        if (chain.node != channel)
            continue;

        // Only the first chain of the node counts, even when it is too short.
        if (static_cast<std::size_t> (slot) >= chain.inserts.size())
            return std::nullopt;

        const auto& params = chain.inserts[static_cast<std::size_t> (slot)].params;
        if (const auto found = params.find (parameter); found != params.end())
            return found->second;
        return std::nullopt;
    }

    return std::nullopt;
}

bool mayHaveAlias (std::string_view id)
{
    // The length must be at least 13: 7 for the prefix, 5 for the suffix and 1 for the return id.
    // "return:.size" has 12 characters and is therefore no alias.
    return id.size() >= returnPrefix.size() + 1 + sizeSuffix.size() && id.starts_with (returnPrefix) &&
           id.ends_with (sizeSuffix);
}

std::string resolveAlias (const InsertChains* chains, std::string_view id)
{
    if (!mayHaveAlias (id) || chains == nullptr)
        return std::string (id);

    // Cutting the suffix off "return:room.size" leaves "return:room", which is the key of that
    // return's chain.
    const auto channel = std::string (id.substr (0, id.size() - sizeSuffix.size()));
    const auto chain = chains->find (channel);
    if (chain == chains->end())
        return std::string (id);

    // With the first reverb in slot 1, "return:room.size" becomes "insert:return:room.1.size".
    // That text no longer starts with "return:", so resolving it again leaves it unchanged.
    for (std::size_t slot = 0; slot < chain->second.size(); ++slot)
        if (chain->second[slot].type == "reverb")
            return formatInsertParameterId ({channel, "size", static_cast<int> (slot)});

    return std::string (id);
}

std::optional<std::string> insertParameterLabel (const InsertChains* chains, std::string_view id,
                                                 const InsertCatalogueView& catalogue)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed)
        return std::nullopt;

    const auto type = insertTypeAt (chains, parsed->channel, parsed->slot);
    // An insert whose type is empty is treated like an empty slot.
    if (type.empty())
        return std::nullopt;

    // Asked before the catalogue, so a fixed label wins even when the catalogue has one for the
    // same parameter.
    if (const auto fixed = fixedInsertParameter (type, parsed->parameter))
        return fixed->label;

    if (!catalogue.parameterLabel)
        return std::nullopt;
    return catalogue.parameterLabel (type, parsed->parameter);
}

} // namespace halvek::drums
