// Writing the kit description: buses by kind, the two reverb returns, pieces with one stem each,
// triggers, the two drum maps, the playing rules, key colours and the start preset.
#include "tools/kitimport/KitDocument.h"

#include "grooves/maps/MapText.h"
#include "tools/kitimport/DrumMaps.h"

#include <algorithm>

namespace halvek::tools::kitimport
{
namespace
{
using Json = nlohmann::json;

// The buses in mixer order, with their names.
const std::pair<const char*, const char*> busNames[] = {
    {"kick", "Kick"},    {"snare", "Snare"},     {"toms", "Toms"},
    {"hihat", "Hi-Hat"}, {"cymbals", "Cymbals"}, {"perc", "Percussion"},
};

// How much the note's velocity moves the level beyond the velocity layers: about Hydrogen's own
// velocity law (level in proportion to velocity) over the upper two thirds of the range.
constexpr double velocityVolume = 0.5;

// The piece's bus must be an id in busNames, since the stem's name is read from the entry found.
// The stem takes the bus id as its own id, the same key pieceOf files each sample under.
Json stemOf (const PlannedPiece& piece, bool stereo)
{
    const auto* bus = std::find_if (std::begin (busNames), std::end (busNames),
                                    [&] (const auto& b) { return piece.bus == b.first; });
    return {{"id", piece.bus},  {"name", bus->second},  {"bus", piece.bus},
            {"stereo", stereo}, {"fadeGroup", nullptr}, {"volumeDb", 0}};
}

Json pieceOf (const PlannedPiece& piece, const DocumentInputs& inputs)
{
    // Indexed by the value of Kind, so the order must follow the enum: crash, china, splash and
    // cymbal all become "cymbal", and percussion becomes "other". A new kind needs its entry at
    // the same position.
    static const char* types[] = {"kick",   "snare",  "tom",    "hihat",  "ride",
                                  "cymbal", "cymbal", "cymbal", "cymbal", "other"};
    // Starts as an array because a default Json is null, and an empty list would be written as
    // null instead of [].
    Json articulations = Json::array();
    for (const auto& a : piece.articulations)
    {
        Json layers = Json::array();
        for (const auto& layer : a.layers)
        {
            Json robins = Json::array();
            for (const auto& take : layer.takes)
            {
                // The level, tuning and pack entry come from the caller, so the plan itself needs
                // no knowledge of how the samples were packed.
                const auto entry = inputs.take (take);
                Json robin = {{"trimDb", entry.trimDb}, {"files", {{piece.bus, entry.name}}}};
                // Written just for takes that are tuned; the layer's own pitch stays 0.
                if (entry.pitchCents != 0.0)
                    robin["pitch"] = entry.pitchCents;
                robins.push_back (std::move (robin));
            }
            layers.push_back ({{"velocity", {layer.low, layer.high}}, {"pitch", 0}, {"robins", robins}});
        }
        // Json::array is spelled out for lists of one element, where plain braces could be taken
        // for the element itself.
        articulations.push_back ({{"id", a.id},
                                  {"name", a.name},
                                  {"alterations", Json::array ({{{"id", "a"}, {"layers", layers}}})}});
    }
    // A piece has one variant, named after the model from the instrument's piece if there is one.
    // Its id must match "defaultVariant" below.
    Json variant = {{"id", "std"},
                    {"name", piece.model.empty() ? std::string ("Standard") : piece.model},
                    {"articulations", articulations}};
    return {{"id", piece.id},
            {"name", piece.name},
            {"type", types[(int)piece.kind]},
            {"velocityCurve", piece.id},
            {"velocityVolume", velocityVolume},
            {"stems", Json::array ({stemOf (piece, inputs.stereo (piece))})},
            {"variants", Json::array ({variant})},
            {"defaultVariant", "std"}};
}

// A pedal-controlled piece gets one trigger for the pedal besides the hit triggers of its
// articulations. The pedal trigger's ranges refer to those hit triggers by id.
Json triggersOf (const KitPlan& plan)
{
    Json triggers = Json::array();
    for (const auto& piece : plan.pieces)
    {
        if (piece.pedalControlled)
        {
            // The pedal closed at 0, open at 127: closed, half open where the kit has it, open.
            const auto trigger = [&] (const char* id)
            {
                for (const auto& a : piece.articulations)
                    if (a.id == id)
                        return a.triggerId;
                // Empty means the piece has no such articulation, which the choices below test
                // for.
                return std::string();
            };
            // "Open2" is taken as the open sound when present, with "Open" as the fallback.
            const auto open = !trigger ("Open2").empty() ? trigger ("Open2") : trigger ("Open");
            const auto half = trigger ("Open1");
            // Each set of ranges covers 0 to 127 without gap or overlap. A pedal value of 50 plays
            // closed in a kit without "Open1" and half open in a kit with it.
            Json ranges = half.empty() ? Json{{0, 63, trigger ("Closed")}, {64, 127, open}}
                                       : Json{{0, 40, trigger ("Closed")}, {41, 90, half}, {91, 127, open}};
            triggers.push_back ({{"id", piece.id},
                                 {"name", piece.name},
                                 {"velocityCurve", piece.id},
                                 {"slot", 0},
                                 {"kind", "hihatCC"},
                                 {"piece", piece.id},
                                 {"ranges", ranges}});
        }
        // Runs for pedal-controlled pieces as well, since the ranges above and the note maps both
        // name these trigger ids.
        for (const auto& a : piece.articulations)
            triggers.push_back ({{"id", a.triggerId},
                                 {"name", a.name},
                                 {"velocityCurve", piece.id},
                                 {"slot", 0},
                                 {"kind", "hit"},
                                 {"piece", piece.id},
                                 {"articulation", a.id}});
    }
    return triggers;
}

// Turns the map round, from note to trigger into trigger to notes. If notes 35 and 36 both play
// one trigger, that trigger lists both.
Json mappingOf (const std::string& name, const NoteMap& notes)
{
    Json byTrigger = Json::object();
    // The first access to a trigger creates a null value, which push_back turns into an array.
    for (const auto& [note, trigger] : notes)
        byTrigger[trigger].push_back (note);
    return {{"name", name}, {"notes", byTrigger}};
}
} // namespace

nlohmann::json kitDocument (const KitPlan& plan, const DocumentInputs& inputs)
{
    Json buses = Json::array();
    // Walks busNames rather than the pieces, so the buses keep mixer order, appear once each and
    // are left out when no piece uses them. They are stereo even if their stems are mono.
    for (const auto& [id, name] : busNames)
        if (std::any_of (plan.pieces.begin(), plan.pieces.end(),
                         [id = id] (const PlannedPiece& p) { return p.bus == id; }))
            buses.push_back ({{"id", id}, {"name", name}, {"stereo", true}});
    Json pieces = Json::array(), colours = Json::object();
    Json rules = Json::array();
    for (const auto& piece : plan.pieces)
    {
        pieces.push_back (pieceOf (piece, inputs));
        colours[piece.id] = piece.colour;
        // Pieces that do not cut themselves add no rule, so the list may stay empty.
        if (piece.cutsItself)
            rules.push_back (
                {{"piece", piece.id},
                 {"articulations", nullptr},
                 {"fade", {{"mode", "marks"}, {"close", {40, 0}}, {"far", {40, 0}}, {"guarded", false}}},
                 {"marked", true}});
    }
    // Made once and used twice: kitMap builds the kit's own map with it, and it is also written as
    // "GM".
    const auto generalMidi = generalMidiMap (plan);
    // A braced list becomes an object when every element is a pair that starts with a string, and
    // an array otherwise. That is why "returns" and "mappings", whose elements are objects, come
    // out as arrays.
    return {{"format", "halvek-kit"},
            {"version", 1},
            {"name", inputs.name},
            {"samples", "."},
            {"sampleSource", {{"id", inputs.packIdHex}, {"name", inputs.name}}},
            {"startPreset", "Default"},
            {"keyColours", colours},
            {"buses", buses},
            {"returns",
             {{{"id", "reverb_short"}, {"name", "Short Reverb"}, {"effect", "reverb_short"}},
              {{"id", "reverb_long"}, {"name", "Long Reverb"}, {"effect", "reverb_long"}}}},
            {"pieces", pieces},
            {"triggers", triggersOf (plan)},
            // The kit's own map first: it is the one the instrument plays by default. "GM" is the
            // map that grooves are written in.
            {"mappings",
             {mappingOf (drums::productMapName, kitMap (plan, generalMidi)), mappingOf ("GM", generalMidi)}},
            {"rules", {{"classic", rules}}}};
}

// `name` is the name the kit is imported under, which may differ from kit.name; the latter is kept
// under "source".
nlohmann::json contentRecord (const HydrogenKit& kit, const std::string& name, int contentVersion)
{
    Json credits = Json::array();
    if (!kit.author.empty())
        credits.push_back ("Recorded by " + kit.author);
    // This credit is added even without an author or info, so the list is never empty. A kit
    // without a name is credited by its folder's name.
    credits.push_back ("From the Hydrogen drum kit \"" +
                       (kit.name.empty() ? kit.folder.filename().string() : kit.name) + "\"");
    if (!kit.info.empty())
        credits.push_back (kit.info);
    // The edition label the instrument compares with the catalogue's: without one, any edition a
    // server lists would count as newer than the kit installed.
    return {
        {"version", contentVersion},
        {"label", "1.0"},
        {"kit", name},
        {"licence", kit.licence.empty() ? std::string ("No licence given") : kit.licence},
        {"credits", credits},
        {"source",
         {{"format", "Hydrogen drum kit"}, {"name", kit.name}, {"folder", kit.folder.filename().string()}}}};
}
} // namespace halvek::tools::kitimport
