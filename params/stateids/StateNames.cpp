// Display names of state ids.
#include "params/stateids/StateNames.h"

#include "params/ids/DecimalField.h"
#include "params/ids/DisplayNames.h"
#include "params/ids/KitLookups.h"
#include "params/ids/ScopedId.h"
#include "params/ids/TargetIds.h"

namespace halvek::drums
{
namespace
{
// Turns a state id into display text by trying one form after another: master ids, curve groups,
// then scoped ids. The master forms are answered without a kit, the others need one. A helper that
// does not fit returns no value, so the next one is tried, and the empty string is the last
// resort. Kit, chains and catalogue come in with the call and are only read.
constexpr std::string_view curveSetting = "setting:curve";
constexpr std::string_view linkPrefix = "master.link:";

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// "setting:curve" and at least two more characters, the first a digit: the pieces of the group.
std::optional<std::string> curveGroupName (const sampler::KitDescription& kit, std::string_view id)
{
    // The size test comes first so that both characters after the prefix can be read:
    // "setting:curve3x" passes, "setting:curve3" does not.
    const auto start = curveSetting.size();
    if (id.size() < start + 2 || ! id.starts_with (curveSetting) || ! isDigit (id[start]))
        return std::nullopt;

    // One or two digits count and whatever follows is ignored: "setting:curve3x" gives group 3,
    // "setting:curve12" gives 1 * 10 + 2 = 12.
    int group = id[start] - '0';
    if (isDigit (id[start + 1]))
        group = group * 10 + (id[start + 1] - '0');

    const auto key = curveGroupKey (group);
    std::string pieces;
    for (const auto& piece : kit.pieces)
        if (piece.velocityCurve == key)
            pieces += (pieces.empty() ? "" : ", ") + piece.name;

    return pieces.empty() ? std::string ("Velocity Curve") : pieces + " Velocity Curve";
}

std::string joined (const std::string& first, const std::string& second)
{
    return first + " " + second;
}

// The scopes named by a kit record; none when the record is missing.
std::optional<std::string> channelScopeName (const sampler::KitDescription& kit, const ScopedIdParts& parts)
{
    if (parts.scope == "bus")
    {
        if (const auto* bus = recordById (kit.buses, parts.name))
            return joined (bus->name, parameterDisplayName (&kit, parts.word));
    }
    else if (parts.scope == "stem")
    {
        // The first dot divides piece id from stem id, so a stem id may hold further dots but a
        // piece id may not. The word is not looked at: a stem id reads as its level.
        const auto dot = parts.name.find ('.');
        if (dot != std::string_view::npos)
            if (const auto* piece = recordById (kit.pieces, parts.name.substr (0, dot)))
                if (const auto* stem = recordById (piece->stems, parts.name.substr (dot + 1)))
                    return piece->name + " " + stem->name + " Level";
    }
    else if (parts.scope == "piece")
    {
        if (const auto* piece = recordById (kit.pieces, parts.name))
            return joined (piece->name, parameterDisplayName (&kit, parts.word));
    }
    else if (parts.scope == "return")
    {
        // No record is looked up here, so unlike the other scopes a return gets a name even when
        // the kit does not list it.
        return joined (returnName (&kit, parts.name), parameterDisplayName (&kit, parts.word));
    }
    return std::nullopt;
}

std::optional<std::string> triggerScopeName (const sampler::KitDescription& kit, const ScopedIdParts& parts)
{
    if (parts.scope != "trigger" && parts.scope != "map")
        return std::nullopt;

    const auto* trigger = recordById (kit.triggers, parts.name);
    if (trigger == nullptr)
        return std::nullopt;

    if (parts.scope == "trigger")
        return joined (trigger->name, withCapitalFirstLetter (parts.word));

    // A drum-map slot is shown counting from 1; a slot word that is no number fits nothing.
    const auto slot = parseDecimalField (parts.word);
    if (! slot)
        return std::nullopt;
    // The cast comes before the addition, so the sum is made in the wide type.
    return trigger->name + " Note " + std::to_string (static_cast<long long> (*slot) + 1);
}
} // namespace

std::string stateDisplayName (const sampler::KitDescription* kit, const InsertChains* chains,
                              const InsertCatalogueView& catalogue, std::string_view id)
{
    // Must stay above the null check, since the master names are valid with no kit loaded.
    if (id == "master.volume")
        return "Master Volume";
    if (id.starts_with (linkPrefix))
        return "Link";

    if (kit == nullptr || id.empty())
        return {};

    if (auto name = curveGroupName (*kit, id))
        return *name;

    const auto parts = splitScopedId (id);
    if (! parts)
        return {};

    // A known scope whose record is missing also gives no value; it then fails the later scope
    // tests and ends as the empty string.
    if (auto name = channelScopeName (*kit, *parts))
        return *name;
    if (auto name = triggerScopeName (*kit, *parts))
        return *name;

    if (parts->scope == "insert")
        return insertParameterName (kit, chains, id, parts->word, catalogue);

    return {};
}
} // namespace halvek::drums
