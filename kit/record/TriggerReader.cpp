// The trigger reader: members are read in a fixed order and the first problem throws.
#include "kit/record/TriggerReader.h"

#include "kit/record/IndexById.h"

#include <stdexcept>

namespace halvek::sampler
{
namespace
{
    // Builds triggers in two passes. readTrigger turns one JSON object into a trigger and needs
    // the finished piece list, since piece ids become indices into it. readPedalRanges follows
    // once all triggers are read, because a range may name a trigger that stands later in the
    // list. Id, name, velocity curve, slot and kind are required; the other blocks are read when
    // their key is present, whatever the kind, and otherwise the record's defaults stay.
    Trigger::LayerEntry readLayerEntry (const Json& json, const std::vector<Piece>& pieces)
    {
        Trigger::LayerEntry entry;
        entry.piece = indexById (pieces, json.at ("piece").get<std::string>(), "piece");
        entry.articulation = json.at ("articulation").get<std::string>();
        entry.alteration = json.at ("alteration").get<std::string>();
        return entry;
    }
} // namespace

// Matching is exact, and an unknown word gives no value instead of a default kind, which leaves
// the decision to the caller.
std::optional<TriggerKind> triggerKindFromText (const std::string& text)
{
    static const std::pair<const char*, TriggerKind> kinds[] = {
        { "hit", TriggerKind::hit },         { "flam", TriggerKind::flam },
        { "choke", TriggerKind::choke },     { "hihatCC", TriggerKind::hihatCC },
        { "strokes", TriggerKind::strokes },
    };
    for (const auto& [name, kind] : kinds)
        if (text == name)
            return kind;
    return std::nullopt;
}

Trigger readTrigger (const Json& json, const std::vector<Piece>& pieces)
{
    Trigger trigger;
    trigger.id = json.at ("id").get<std::string>();
    trigger.name = json.at ("name").get<std::string>();
    trigger.velocityCurve = json.at ("velocityCurve").get<std::string>();
    trigger.slot = jsonToInt (json.at ("slot"));

    const auto kindText = json.at ("kind").get<std::string>();
    const auto kind = triggerKindFromText (kindText);
    // An unknown kind ends the reading, unlike piece roles and fade modes, which fall back to
    // `other`.
    if (! kind)
        throw std::runtime_error ("trigger kind " + kindText);
    trigger.kind = *kind;

    if (json.contains ("strokes"))
    {
        for (const auto& strokeJson : json.at ("strokes"))
        {
            Trigger::Stroke stroke;
            stroke.offsetMs = optionalFloat (strokeJson, "offsetMs", 0.0f);
            stroke.level = optionalFloat (strokeJson, "level", 1.0f);
            stroke.velocityOffset = optionalInt (strokeJson, "velocityOffset", 0);
            stroke.hand = strokeJson.value ("hand", std::string());
            trigger.strokes.push_back (std::move (stroke));
        }
    }

    if (json.contains ("roll"))
    {
        const auto& roll = json.at ("roll");
        const Trigger::Roll defaults;
        // The presence of the key switches the roll on. An empty object is enough and gives the
        // record's defaults, such as division 8 and 16 strokes per second.
        trigger.roll.enabled = true;
        trigger.roll.division = optionalFloat (roll, "division", defaults.division);
        trigger.roll.perSecond = optionalFloat (roll, "perSecond", defaults.perSecond);
        trigger.roll.weakHandDb = optionalFloat (roll, "weakHandDb", defaults.weakHandDb);
        trigger.roll.timingJitterMs = optionalFloat (roll, "timingJitterMs", defaults.timingJitterMs);
        trigger.roll.levelJitterDb = optionalFloat (roll, "levelJitterDb", defaults.levelJitterDb);
        trigger.roll.strengthCC = optionalInt (roll, "strengthCC", defaults.strengthCC);
    }

    // Without the key the index stays -1, meaning no piece; an id that is not in the list throws.
    if (json.contains ("piece"))
        trigger.piece = indexById (pieces, json.at ("piece").get<std::string>(), "piece");

    if (json.contains ("articulation"))
        trigger.articulation = json.at ("articulation").get<std::string>();

    if (json.contains ("alteration"))
    {
        const auto& alteration = json.at ("alteration");
        trigger.alteration.first = alteration.at ("first").get<std::string>();
        trigger.alteration.then = alteration.at ("then").get<std::vector<std::string>>();
        trigger.alteration.windowMs = jsonToFloat (alteration.at ("windowMs"));
        // The key must be present, but null is accepted and stored as an empty state, which marks
        // a trigger that does not cycle.
        const auto& state = alteration.at ("state");
        trigger.alteration.state = state.is_null() ? std::string() : state.get<std::string>();
    }

    // The JSON library keeps object members sorted by key, so the pairs come out in name order,
    // not in the order written.
    if (json.contains ("gainDb"))
        for (const auto& member : json.at ("gainDb").items())
            trigger.gainDb.emplace_back (member.key(), jsonToFloat (member.value()));

    if (json.contains ("doubleKick"))
    {
        const auto& doubleKick = json.at ("doubleKick");
        trigger.doubleKick.other = indexById (pieces, doubleKick.at ("other").get<std::string>(), "piece");
        trigger.doubleKick.windowMs = jsonToFloat (doubleKick.at ("windowMs"));
    }

    if (json.contains ("layer"))
    {
        const auto& layer = json.at ("layer");
        // A single object and an array are both accepted and end up in the same list; an empty
        // array adds no layer.
        if (layer.is_array())
            for (const auto& entry : layer)
                trigger.layers.push_back (readLayerEntry (entry, pieces));
        else
            trigger.layers.push_back (readLayerEntry (layer, pieces));
    }

    if (json.contains ("recordHistory"))
        trigger.recordHistory = json.at ("recordHistory").get<bool>();

    if (json.contains ("grace"))
    {
        const auto& grace = json.at ("grace");
        trigger.grace.graceAlteration = grace.at ("alteration").get<std::string>();
        trigger.grace.graceVelocityOffset = jsonToInt (grace.at ("velocityOffset"));
        // "main" and "delayMs" stand beside "grace", not inside it, and become required as soon as
        // "grace" is present.
        trigger.grace.mainAlteration = json.at ("main").at ("alteration").get<std::string>();
        trigger.grace.delayMs = jsonToFloat (json.at ("delayMs"));
    }
    return trigger;
}

// The two lists run in parallel: triggers[i] must come from element i, so no trigger may be
// dropped or reordered between the passes. Ranges are appended, so a second call on the same list
// would double them.
void readPedalRanges (const Json& triggersArray, std::vector<Trigger>& triggers)
{
    for (std::size_t i = 0; i < triggers.size(); ++i)
    {
        // The library's own error when "triggers" is an object rather than an array.
        const auto& element = triggersArray[i];
        if (! element.is_object() || ! element.contains ("ranges"))
            continue;
        for (const auto& rangeJson : element.at ("ranges"))
        {
            // A range is written as low, high and trigger id: [0, 63, "closed"], with "closed" the
            // fifth trigger, gives low 0, high 63 and trigger 4. An unknown id throws.
            Trigger::PedalRange range;
            range.low = jsonToInt (rangeJson.at (0));
            range.high = jsonToInt (rangeJson.at (1));
            range.trigger = indexById (triggers, rangeJson.at (2).get<std::string>(), "trigger");
            triggers[i].ranges.push_back (range);
        }
    }
}
} // namespace halvek::sampler
