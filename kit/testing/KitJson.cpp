// Kit description JSON builders for tests and tools.
#include "kit/testing/KitJson.h"

#include <fstream>
#include <stdexcept>

namespace halvek::sampler::testing
{
// Builds kit descriptions from nested JSON parts: takes go into layers, layers into articulations,
// articulations into variants and variants into pieces. KitJsonBuilder gathers finished parts in
// one document, and smallKit uses it to assemble a complete example. Parts refer to each other by
// plain id strings that nothing here checks, so the caller must keep them matching. The last
// functions produce and write raw text, including text that a Json value could not yield.
Json busJson (const std::string& id, bool stereo)
{
    return {{"id", id}, {"name", id}, {"stereo", stereo}};
}

Json returnJson (const std::string& id, const std::string& effect)
{
    // An empty effect leaves the key out altogether instead of storing an empty string.
    Json result = {{"id", id}, {"name", id}};
    if (!effect.empty())
        result["effect"] = effect;
    return result;
}

Json stemJson (const std::string& id, const std::string& bus)
{
    return {{"id", id},        {"name", id},           {"bus", bus},
            {"stereo", false}, {"fadeGroup", nullptr}, {"volumeDb", 0}};
}

Json takeJson (const std::vector<std::pair<std::string, std::string>>& files, double trimDb)
{
    // Starting from an explicit object makes an empty file list come out as {} and not null. A
    // stem listed twice keeps its last path.
    Json fileMap = Json::object();
    for (const auto& [stem, path] : files)
        fileMap[stem] = path;
    return {{"trimDb", trimDb}, {"files", fileMap}};
}

// Makes one alteration, "a", whose layers share out the velocities and whose takes name one file
// per stem. Layer and take numbers are zero-based in the loops but one-based in file names: piece
// hihat, variant std, prefix open_, layer 0, take 1 and stem oh give hihat/std/open_v1_r2_oh.wav.
Json simpleArticulationJson (const std::string& pieceId, const std::string& variantId,
                             const std::vector<std::string>& stemIds, int layerCount, int takeCount,
                             const std::string& articulationId, const std::string& filePrefix)
{
    Json layers = Json::array();
    for (int layer = 0; layer < layerCount; ++layer)
    {
        // Integer division splits 1..127 without gaps or overlaps, as each low is the previous
        // high plus one. Three layers give 1-42, 43-84 and 85-127. Above 127 layers some ranges
        // would come out empty, with low greater than high.
        const int low = 1 + (127 * layer) / layerCount;
        const int high = (127 * (layer + 1)) / layerCount;
        Json takes = Json::array();
        for (int take = 0; take < takeCount; ++take)
        {
            std::vector<std::pair<std::string, std::string>> files;
            for (const auto& stem : stemIds)
                files.emplace_back (stem, pieceId + "/" + variantId + "/" + filePrefix + "v" +
                                              std::to_string (layer + 1) + "_r" + std::to_string (take + 1) +
                                              "_" + stem + ".wav");
            takes.push_back (takeJson (files));
        }
        layers.push_back ({{"velocity", {low, high}}, {"pitch", 0}, {"robins", takes}});
    }
    return {{"id", articulationId},
            {"name", "Hit"},
            {"alterations", Json::array ({{{"id", "a"}, {"layers", layers}}})}};
}

Json pieceJson (const std::string& id, const std::string& type,
                const std::vector<std::pair<std::string, std::string>>& stems,
                const std::vector<std::string>& variantIds, int layerCount, int takeCount)
{
    Json stemList = Json::array();
    // The ids are collected beside the stem objects because every articulation needs a file for
    // each stem.
    std::vector<std::string> stemIds;
    for (const auto& [stemId, bus] : stems)
    {
        stemList.push_back (stemJson (stemId, bus));
        stemIds.push_back (stemId);
    }
    Json variants = Json::array();
    for (const auto& variantId : variantIds)
        variants.push_back (
            {{"id", variantId},
             {"name", variantId},
             {"articulations",
              Json::array ({simpleArticulationJson (id, variantId, stemIds, layerCount, takeCount)})}});
    // The first variant becomes the default, or null when there are none. The piece's id also
    // serves as its name and velocity curve.
    return {{"id", id},
            {"name", id},
            {"type", type},
            {"velocityCurve", id},
            {"stems", stemList},
            {"variants", variants},
            {"defaultVariant", variantIds.empty() ? Json() : Json (variantIds.front())}};
}

Json triggerJson (const std::string& id, const std::string& piece, const std::string& kind)
{
    Json trigger = {{"id", id}, {"name", id}, {"velocityCurve", id}, {"slot", 0}, {"kind", kind}};
    // Without a piece, both piece and articulation are left out, as the hi-hat pedal trigger
    // needs.
    if (!piece.empty())
    {
        trigger["piece"] = piece;
        trigger["articulation"] = "hit";
    }
    return trigger;
}

Json hiHatPieceJson (const std::string& id, const std::vector<std::pair<std::string, std::string>>& stems,
                     const std::vector<std::string>& variantIds, int layerCount, int takeCount)
{
    // Starts from an ordinary piece and then replaces the articulations of each variant, so stems,
    // variants and default are built in one place.
    auto piece = pieceJson (id, "hihat", stems, variantIds, layerCount, takeCount);
    std::vector<std::string> stemIds;
    for (const auto& stem : stems)
        stemIds.push_back (stem.first);
    // Iterates by reference so that the new articulations land in the piece itself.
    for (auto& variant : piece["variants"])
    {
        const auto variantId = variant["id"].get<std::string>();
        // The open_ prefix keeps the files of the two articulations apart, since their paths are
        // otherwise equal.
        variant["articulations"] = Json::array (
            {simpleArticulationJson (id, variantId, stemIds, layerCount, takeCount, "Closed"),
             simpleArticulationJson (id, variantId, stemIds, layerCount, takeCount, "Open", "open_")});
    }
    return piece;
}

std::array<Json, 3> hiHatTriggersJson (const std::string& prefix, const std::string& piece)
{
    auto closed = triggerJson (prefix + "_closed", piece);
    closed["articulation"] = "Closed";
    auto open = triggerJson (prefix + "_open", piece);
    open["articulation"] = "Open";
    auto pedal = triggerJson (prefix + "_pedal", "", "hihatCC");
    // The two ranges cover 0..127 without overlap and name the ids of the triggers made above, so
    // all three triggers belong in the same kit.
    pedal["ranges"] = {{0, 63, prefix + "_closed"}, {64, 127, prefix + "_open"}};
    // smallKit unpacks the array by position, so the order closed, open, pedal must hold.
    return {closed, open, pedal};
}

Json ruleJson (const std::string& piece)
{
    return {{"piece", piece},
            {"articulations", nullptr},
            {"fade", {{"mode", "history"}, {"close", {40, 1}}, {"far", {80, 2}}, {"guarded", false}}},
            {"marked", true}};
}

KitJsonBuilder::KitJsonBuilder (const std::string& name, const std::string& samples)
{
    // The sections start out empty but present, so a kit without parts still has them. "returns"
    // is the exception: it appears with the first addReturn.
    document = {{"format", "halvek-kit"},
                {"version", 1},
                {"name", name},
                {"samples", samples},
                {"buses", Json::array()},
                {"pieces", Json::array()},
                {"triggers", Json::array()},
                {"mappings", Json::array()},
                {"rules", Json::object()}};
}

KitJsonBuilder& KitJsonBuilder::set (const std::string& key, Json value)
{
    // Replaces the whole value, including parts already added to a section of that name.
    document[key] = std::move (value);
    return *this;
}

KitJsonBuilder& KitJsonBuilder::bus (Json bus)
{
    document["buses"].push_back (std::move (bus));
    return *this;
}

KitJsonBuilder& KitJsonBuilder::addReturn (Json kitReturn)
{
    // Indexing a missing key creates a null, which push_back turns into an array.
    document["returns"].push_back (std::move (kitReturn));
    return *this;
}

KitJsonBuilder& KitJsonBuilder::piece (Json piece)
{
    document["pieces"].push_back (std::move (piece));
    return *this;
}

KitJsonBuilder& KitJsonBuilder::trigger (Json trigger)
{
    document["triggers"].push_back (std::move (trigger));
    return *this;
}

KitJsonBuilder& KitJsonBuilder::mapping (const std::string& name, Json notes)
{
    // Mappings form a list, so a repeated name adds a second entry, whereas ruleSet is keyed by
    // name and a repeat replaces the earlier rules.
    document["mappings"].push_back ({{"name", name}, {"notes", std::move (notes)}});
    return *this;
}

KitJsonBuilder& KitJsonBuilder::ruleSet (const std::string& name, Json rules)
{
    document["rules"][name] = std::move (rules);
    return *this;
}

KitJsonBuilder smallKit (const std::string& name)
{
    // The second name in each stem pair is a bus id, so the buses kick, snare, oh and room must
    // all be present.
    KitJsonBuilder kit (name);
    kit.bus (busJson ("kick", false))
        .bus (busJson ("snare", false))
        .bus (busJson ("oh"))
        .bus (busJson ("room"))
        .addReturn (returnJson ("reverb", "reverb_long"))
        .piece (pieceJson ("kick", "kick", {{"kick_in", "kick"}, {"oh", "oh"}, {"room", "room"}}))
        .piece (pieceJson ("snare", "snare", {{"snare_top", "snare"}, {"oh", "oh"}, {"room", "room"}},
                           {"std", "soft"}))
        .piece (hiHatPieceJson ("hihat", {{"hihat", "oh"}, {"oh", "oh"}, {"room", "room"}}));

    const auto [closed, open, pedal] = hiHatTriggersJson ("hihat", "hihat");
    // The flam plays the snare piece, so it starts as a normal trigger and gains its grace, main
    // and delay fields afterwards.
    auto flam = triggerJson ("snare_flam", "snare", "flam");
    flam["grace"] = {{"alteration", "a"}, {"velocityOffset", -20}};
    flam["main"] = {{"alteration", "a"}};
    flam["delayMs"] = 25;

    // The mapping's keys are the ids of these triggers; the prefix "hihat" yields hihat_closed,
    // hihat_open and hihat_pedal.
    kit.trigger (triggerJson ("kick", "kick"))
        .trigger (triggerJson ("snare", "snare"))
        .trigger (closed)
        .trigger (open)
        .trigger (pedal)
        .trigger (flam)
        .mapping ("default", {{"kick", {36}},
                              {"snare", {38, 40}},
                              {"hihat_closed", {42}},
                              {"hihat_open", {46}},
                              {"hihat_pedal", {44}},
                              {"snare_flam", {37}}})
        .ruleSet ("standard", Json::array ({ruleJson ("hihat")}));
    return kit;
}

std::string nestedArraysText (int depth)
{
    // Depth 3 gives [[[]]] and depth 0 an empty string. The depth must not be negative, as the
    // cast would turn it into a huge length.
    return std::string ((std::size_t)depth, '[') + std::string ((std::size_t)depth, ']');
}

std::string dumpWithRawValue (const Json& document, const std::string& marker, const std::string& raw)
{
    // The marker is searched for with its quotes, so only a whole string equal to it matches. With
    // marker X and raw 1e999, {"a":"X"} becomes {"a":1e999}.
    const auto quoted = Json (marker).dump();
    auto text = document.dump();
    // The search resumes after the inserted text, so a raw value that contains the quoted marker
    // can't loop forever.
    for (auto at = text.find (quoted); at != std::string::npos; at = text.find (quoted, at + raw.size()))
        text.replace (at, quoted.size(), raw);
    return text;
}

void writeTextFile (const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends exactly as given.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (text.data(), (std::streamsize)text.size());
    // Closing flushes the buffer, so the one check below catches a failed open, write or flush.
    out.close();
    if (!out)
        throw std::runtime_error (path + ": cannot write");
}
} // namespace halvek::sampler::testing
