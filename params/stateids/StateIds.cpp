// Names, values and writes of state ids over the attached stores.
#include "params/stateids/StateIds.h"

#include "params/ids/DisplayNames.h"
#include "params/ids/InsertLookups.h"
#include "params/ids/InsertParameterId.h"
#include "params/ids/KitChannels.h"
#include "params/ids/TargetIds.h"
#include "params/stateids/InsertEdits.h"
#include "params/stateids/Rounding.h"
#include "params/stateids/StateNames.h"
#include "params/stateids/TweakEdits.h"
#include "params/stateids/TweakReads.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
namespace
{
// The stepped release of "bus_comp": steps 0..5 read 0.1, 0.2, 0.4, 0.8, 1.6 s and Auto, stored
// as "release" 0..4 (4 = Auto) and the "release_1600" switch for the 1.6 s step.
std::map<std::string, float> releaseStepValues (float value)
{
    // 2.4 becomes step 2. Anything from 5 up counts as Auto, and negative values and NaN fall
    // through to step 0.
    const float step = std::round (value);
    float release = 0.0f;
    if (step >= 5.0f)
        release = 4.0f;
    else if (step >= 4.0f)
        release = 3.0f;
    else if (step > 0.0f)
        release = step;
    // Both values are written every time, so leaving the 1.6 s step also clears its switch: step 4
    // gives release 3 with the switch on, step 5 gives release 4 with it off.
    return {{"release", release}, {"release_1600", step == 4.0f ? 1.0f : 0.0f}};
}

// The whole curve value of a written float, halves away from zero; kept inside int for any input.
int wholeCurveValue (float value)
{
    // NaN needs its own test because std::clamp would pass it on to the cast, which is undefined
    // for it.
    if (std::isnan (value))
        return 0;
    return static_cast<int> (std::round (std::clamp (value, -1.0e6f, 1.0e6f)));
}
} // namespace

// Null both without a kit host and before the first kit, so callers handle the two cases alike.
const sampler::KitDescription* StateIds::currentKit() const
{
    return stores.kitHost != nullptr ? stores.kitHost->currentKit() : nullptr;
}

const InsertChains* StateIds::insertChains() const
{
    return stores.insertHost != nullptr ? &stores.insertHost->chains() : nullptr;
}

std::optional<mixer::ParameterAddress> StateIds::mixerAddress (std::string_view id) const
{
    if (stores.mixerHost == nullptr)
        return std::nullopt;
    auto address = mixer::parseParameterId (id);
    if (!address || !kitHasChannel (stores.mixerHost->linkedKit(), *address))
        return std::nullopt;
    return address;
}

std::string StateIds::stateName (std::string_view id) const
{
    return stateDisplayName (currentKit(), insertChains(), insertCatalogue, id);
}

float StateIds::stateValue (std::string_view id) const
{
    // The skin reads values on every editor tick: an id without an alias is read as it is, with
    // no copy.
    if (mayHaveAlias (id))
        return resolvedValue (resolveAlias (id));
    return resolvedValue (id);
}

// Parses an id once so that valueAt can read it repeatedly without parsing. Aliases and insert ids
// give an empty source, which sends valueAt through the full lookup each time. A target holds
// positions in the kit it was parsed against, so a source must be made anew when the kit changes.
StateIds::ValueSource StateIds::valueSource (std::string_view id) const
{
    if (mayHaveAlias (id) || id.starts_with (insertIdPrefix))
        return {};
    if (auto address = mixerAddress (id))
        return {std::move (address), std::nullopt};
    return {std::nullopt, parseTargetId (currentKit(), id)};
}

// The id must be the one the source was made from; it is used only when the source is empty or its
// mixer host is absent.
float StateIds::valueAt (const ValueSource& source, std::string_view id) const
{
    if (source.mixer && stores.mixerHost != nullptr)
        return stores.mixerHost->value (*source.mixer, stores.mixerHost->linkedKit());
    if (source.target)
        return targetValueAt (currentKit(), *source.target);
    return stateValue (id);
}

const sampler::KitDescription* StateIds::linkedMixerKit() const
{
    return stores.mixerHost != nullptr ? stores.mixerHost->linkedKit() : nullptr;
}

// Tries the insert prefix first, then the mixer, then the kit targets. setStateValue uses the same
// order, so a write reaches the value that a read returns.
float StateIds::resolvedValue (std::string_view resolved) const
{
    if (resolved.starts_with (insertIdPrefix))
        return insertParameterValue (resolved);

    if (const auto address = mixerAddress (resolved))
        return stores.mixerHost->value (*address, stores.mixerHost->linkedKit());

    return targetValue (resolved);
}

// The alias is resolved once, up front, and the resolved id is used for the dispatch as well as
// for the undo label.
void StateIds::setStateValue (std::string_view id, float value)
{
    const auto resolved = resolveAlias (id);

    if (resolved.starts_with (insertIdPrefix))
    {
        setInsertParameter (resolved, value);
        return;
    }

    if (const auto address = mixerAddress (resolved))
    {
        stores.mixerHost->setValue (*address, juce::String (stateName (resolved)), value);
        return;
    }

    setTargetValue (resolved, value);
}

// An id that names nothing in the current kit reads as 0.
float StateIds::targetValue (std::string_view id) const
{
    const auto* kit = currentKit();
    const auto target = parseTargetId (kit, id);
    return target ? targetValueAt (kit, *target) : 0.0f;
}

float StateIds::targetValueAt (const sampler::KitDescription* kit, const TargetAddress& address) const
{
    if (stores.tweaks == nullptr || kit == nullptr)
        return 0.0f;
    const auto* target = &address;

    const auto& tweaks = stores.tweaks->tweakSet();
    // The stem and curve lookups are lambdas so that only the one the target's kind needs is run.
    const auto stem = [&]
    { return stemState (*kit, target->index, target->stem, tweaks, stores.tweaks->stemLevelHooks()); };
    const auto curve = [&]
    {
        // A negative index marks a curve shared by a key group, found by its key; otherwise the
        // index names a single piece.
        return target->index < 0 ? keyCurve (kit, target->key, tweaks.curves)
                                 : pieceCurve (*kit, target->index, tweaks);
    };

    switch (target->kind)
    {
    case TargetKind::trim:
        // The index goes straight into kit->triggers, so the address must come from parseTargetId
        // with this same kit.
        return storedTrim (tweaks, kit->triggers[static_cast<std::size_t> (target->index)]);
    case TargetKind::curve:
        return static_cast<float> (curve().value);
    case TargetKind::curveOn:
        return curve().enabled ? 1.0f : 0.0f;
    case TargetKind::stemVolume:
        return stem().volumeDb;
    case TargetKind::stemInvert:
        return stem().invert ? 1.0f : 0.0f;
    case TargetKind::stemDelay:
        return stem().delayMs;
    }
    return 0.0f;
}

// The write is dropped silently when the id does not parse, when no tweak store is attached or
// when there is no kit.
void StateIds::setTargetValue (std::string_view id, float value)
{
    const auto* kit = currentKit();
    const auto target = parseTargetId (kit, id);
    if (!target || stores.tweaks == nullptr || kit == nullptr)
        return;

    auto& tweaks = *stores.tweaks;

    if (target->kind == TargetKind::trim)
    {
        // Trims are stored with one decimal: 0.26 becomes 0.3.
        setTrim (tweaks, kit->triggers[static_cast<std::size_t> (target->index)],
                 roundHalfAwayFromZero (value, 1));
        return;
    }

    if (target->kind == TargetKind::curve || target->kind == TargetKind::curveOn)
    {
        const bool group = target->index < 0;
        const auto current = group ? keyCurve (kit, target->key, tweaks.tweakSet().curves)
                                   : pieceCurve (*kit, target->index, tweaks.tweakSet());
        // Starts from the current curve so that writing the switch keeps the value and writing the
        // value can keep the switch.
        auto next = current;
        if (target->kind == TargetKind::curveOn)
            next.enabled = value > 0.5f;
        else
        {
            // Moving a curve switches it on.
            next.value = wholeCurveValue (value);
            // Compares after rounding: with a curve at 3 and switched off, writing 3.2 gives 3
            // again and leaves it off, while writing 4 switches it on.
            if (next.value != current.value)
                next.enabled = true;
        }

        if (group)
            setKeyCurve (tweaks, kit, target->key, next);
        else
            setCurve (tweaks, *kit, target->index, next);
        return;
    }

    // setStem takes level, polarity and delay together, so the current state is read first and the
    // two parts that are not being written are passed back unchanged.
    const auto current =
        stemState (*kit, target->index, target->stem, tweaks.tweakSet(), tweaks.stemLevelHooks());
    switch (target->kind)
    {
    case TargetKind::stemVolume:
        setStem (tweaks, *kit, target->index, target->stem, roundHalfAwayFromZero (value, 1), current.invert,
                 "Mic level", current.delayMs);
        break;
    case TargetKind::stemInvert:
        setStem (tweaks, *kit, target->index, target->stem, current.volumeDb, value > 0.5f, "Mic polarity",
                 current.delayMs);
        break;
    case TargetKind::stemDelay:
        // Delays keep two decimals where levels keep one: 1.234 is stored as 1.23.
        setStem (tweaks, *kit, target->index, target->stem, current.volumeDb, current.invert, "Mic delay",
                 roundHalfAwayFromZero (value, 2));
        break;
    // Trim and curve kinds have already returned above.
    default:
        break;
    }
}

void StateIds::setInsertParameter (std::string_view id, float value)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed || stores.insertHost == nullptr)
        return;

    auto& inserts = *stores.insertHost;
    // "release_steps" is not stored under its own name: it is split into the two parameters behind
    // it, and both go into one call so that a single undo reverts them together.
    if (parsed->parameter == "release_steps")
        setChainParameters (inserts, parsed->channel, parsed->slot, releaseStepValues (value));
    else if (parsed->parameter == "bypass")
        setChainBypass (inserts, parsed->channel, parsed->slot, value > 0.5f);
    else
        setChainParameter (inserts, parsed->channel, parsed->slot, parsed->parameter, value);
}

MixerTextContext StateIds::mixerTextContext (const mixer::ParameterAddress& address) const
{
    MixerTextContext context;
    // Only a return's volume needs the offset; a return without an entry keeps the 0 of a fresh
    // context.
    if (address.scope == mixer::scopeReturn && address.what == mixer::What::volume)
        if (const auto offset = returnReadOffsets.find (address.channel); offset != returnReadOffsets.end())
            context.returnReadOffsetDb = offset->second;
    // The names are fetched only for output values, which spares the other texts building a string
    // list.
    if (address.what == mixer::What::output && stores.mixerHost != nullptr)
        context.outputNames = stores.mixerHost->outputChoiceNames (address.scope == mixer::scopeMaster);
    return context;
}

juce::String StateIds::formatMixerValue (const mixer::ParameterAddress& address, float value) const
{
    // The drums:: prefix is needed here and in the forwarders below: inside the class the plain
    // name finds the member function and hides the free one.
    return drums::formatMixerValue (address, value, mixerTextContext (address));
}

std::string StateIds::insertTypeAt (std::string_view channel, int slot) const
{
    return drums::insertTypeAt (insertChains(), channel, slot);
}

float StateIds::insertParameterValue (std::string_view id) const
{
    return drums::insertParameterValue (insertChains(), id, insertCatalogue);
}

std::string StateIds::resolveAlias (std::string_view id) const
{
    return drums::resolveAlias (insertChains(), id);
}

std::string StateIds::parameterDisplayName (std::string_view word) const
{
    return drums::parameterDisplayName (currentKit(), word);
}

std::string StateIds::returnName (std::string_view returnId) const
{
    return drums::returnName (currentKit(), returnId);
}

std::string StateIds::insertParameterName (std::string_view id, std::string_view word) const
{
    return drums::insertParameterName (currentKit(), insertChains(), id, word, insertCatalogue);
}

std::optional<float> StateIds::kitChainValue (std::string_view channel, int slot,
                                              const std::string& parameter) const
{
    // Passes the kit but not the insert chains, unlike insertParameterValue, which reads the
    // chains held by the insert host.
    return drums::kitChainValue (currentKit(), channel, slot, parameter);
}
} // namespace halvek::drums
