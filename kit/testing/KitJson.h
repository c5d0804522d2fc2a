// Builders of kit description JSON for tests and tools: the pieces of a "halvek-kit" document
// with the smallest valid content, to be adjusted by the caller as a JSON value.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace halvek::sampler::testing
{
using Json = nlohmann::json;

Json busJson (const std::string& id, bool stereo = true);
Json returnJson (const std::string& id, const std::string& effect = {});

// A stem routed to `bus`, at 0 dB, in the close fade group.
Json stemJson (const std::string& id, const std::string& bus);

// A take with one file per listed stem: {stem id: path}.
Json takeJson (const std::vector<std::pair<std::string, std::string>>& files, double trimDb = 0.0);

// One articulation (named "Hit") with one alteration "a" whose `layerCount` layers split 1..127
// evenly; each layer has `takeCount` takes with a file for every stem, named
// "<piece>/<variant>/<filePrefix>v<layer>_r<take>_<stem>.wav".
Json simpleArticulationJson (const std::string& pieceId, const std::string& variantId,
                             const std::vector<std::string>& stemIds, int layerCount, int takeCount,
                             const std::string& articulationId = "hit", const std::string& filePrefix = {});

// A piece of the given "type" with stems {id, bus}, variants of simpleArticulationJson each, and
// the first variant as default (null when there is none).
Json pieceJson (const std::string& id, const std::string& type,
                const std::vector<std::pair<std::string, std::string>>& stems,
                const std::vector<std::string>& variantIds = {"std"}, int layerCount = 2, int takeCount = 2);

// A trigger of `kind` on `piece` (no piece when empty), slot 0, curve named after the trigger.
Json triggerJson (const std::string& id, const std::string& piece, const std::string& kind = "hit");

// A hi-hat piece of type "hihat" as pieceJson makes it, with the articulations hiHatTriggersJson
// plays in every variant: "Closed" and "Open", simpleArticulationJson's both, the open one's files
// with "open_" before their names.
Json hiHatPieceJson (const std::string& id, const std::vector<std::pair<std::string, std::string>>& stems,
                     const std::vector<std::string>& variantIds = {"std"}, int layerCount = 2,
                     int takeCount = 2);

// A hi-hat's triggers on `piece`: PREFIX_closed and PREFIX_open play its "Closed" and "Open"
// articulations, and the pedal PREFIX_pedal picks the closed one low in its travel (the pedal at
// rest, 0), the open one high, as the imported kits do.
std::array<Json, 3> hiHatTriggersJson (const std::string& prefix, const std::string& piece);

// A rule for `piece` on all articulations fading the most recent voice.
Json ruleJson (const std::string& piece);

// Assembles a "halvek-kit" version 1 document; every required section starts empty.
class KitJsonBuilder
{
public:
    explicit KitJsonBuilder (const std::string& name = "Test Kit", const std::string& samples = "Samples");

    KitJsonBuilder& set (const std::string& key, Json value);
    KitJsonBuilder& bus (Json bus);
    KitJsonBuilder& addReturn (Json kitReturn);
    KitJsonBuilder& piece (Json piece);
    KitJsonBuilder& trigger (Json trigger);
    // A mapping whose notes are {trigger id: [notes]}.
    KitJsonBuilder& mapping (const std::string& name, Json notes);
    KitJsonBuilder& ruleSet (const std::string& name, Json rules);

    const Json& json() const { return document; }
    std::string text() const { return document.dump (2); }

private:
    Json document;
};

// A small playable kit: buses kick, snare, oh and room; a long-reverb return; pieces kick, snare
// and hihat (three stems each; the hi-hat's of hiHatPieceJson); triggers kick, snare,
// hihat_closed, hihat_open and hihat_pedal (of hiHatTriggersJson) and snare_flam; the mapping
// "default"; the rule set "standard".
KitJsonBuilder smallKit (const std::string& name = "Small Kit");

// `depth` arrays nested in each other ("[[[]]]" for 3), as text: the JSON library builds and copies
// values recursively, so deep values are made and kept as text.
std::string nestedArraysText (int depth);

// The document as text with every string value equal to `marker` replaced by the raw JSON text.
std::string dumpWithRawValue (const Json& document, const std::string& marker, const std::string& raw);

// Writes `text` to `path` (creating no folders); throws std::runtime_error on failure.
void writeTextFile (const std::string& path, const std::string& text);
} // namespace halvek::sampler::testing
