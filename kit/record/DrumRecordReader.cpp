// The piece reader: keys are read in a fixed order and the first problem throws.
#include "kit/record/DrumRecordReader.h"

#include "kit/record/IndexById.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
    // Builds one piece from its JSON element by descending through variants, articulations,
    // alterations, layers and robins. Stems are read before variants, since the deeper readers
    // turn stem ids into positions in that list and size their per-stem lists by it. Required keys
    // go through at(), which throws when one is missing; optional ones fall back to defaults, and
    // values with a fixed range are clamped. Equaliser data is read more leniently: a list that is
    // not an array leaves the defaults standing.
    float limited (float value, float low, float high) { return std::clamp (value, low, high); }

    std::map<std::string, std::string> readTags (const Json& tags)
    {
        std::map<std::string, std::string> result;
        for (const auto& member : tags.items())
            result[member.key()] = member.value().get<std::string>();
        return result;
    }

    Piece::Stem readStem (const Json& json, const std::vector<KitBus>& buses)
    {
        Piece::Stem stem;
        stem.id = json.at ("id").get<std::string>();
        stem.name = json.at ("name").get<std::string>();
        // The bus id is resolved to an index here, so the kit's bus list must keep the order it
        // has now for as long as the stem refers to it.
        stem.bus = indexById (buses, json.at ("bus").get<std::string>(), "bus");
        stem.stereo = json.at ("stereo").get<bool>();
        const auto& fadeGroup = json.at ("fadeGroup");
        // The key must be present, but its value may have any type: everything except the string
        // "far", null included, gives group 0.
        stem.fadeGroup = (fadeGroup.is_string() && fadeGroup.get<std::string>() == "far") ? 1 : 0;
        stem.volumeDb = jsonToFloat (json.at ("volumeDb"));
        stem.invert = json.value ("invert", false);
        // Out-of-range delays are pulled to the nearest limit instead of rejected: 25 becomes 10
        // and -3 becomes 0.
        stem.delayMs = limited (optionalFloat (json, "delayMs", 0.0f), 0.0f, 10.0f);
        stem.role = json.value ("role", std::string());
        return stem;
    }

    Piece::Robin readRobin (const Json& json, const std::vector<Piece::Stem>& stems)
    {
        Piece::Robin robin;
        robin.trimDb = jsonToFloat (json.at ("trimDb"));
        robin.pitch = optionalFloat (json, "pitch", 0.0f);
        if (json.contains ("generated"))
            robin.generated = json.at ("generated");
        robin.skip = json.value ("skip", false);
        // One empty path per stem is laid down first, so that files stays aligned with the stems
        // whatever the JSON names. With stems "in" and "out" and a path for "out" alone, files
        // holds an empty string and then that path.
        robin.files.assign (stems.size(), std::string());
        for (const auto& member : json.at ("files").items())
            robin.files[(std::size_t) indexById (stems, member.key(), "stem")] = member.value().get<std::string>();
        return robin;
    }

    Piece::Layer readLayer (const Json& json, const std::vector<Piece::Stem>& stems)
    {
        Piece::Layer layer;
        // The pair is low, then high. at() throws when either is missing, and further elements are
        // ignored.
        const auto& velocity = json.at ("velocity");
        layer.low = jsonToInt (velocity.at (0));
        layer.high = jsonToInt (velocity.at (1));
        layer.pitch = jsonToFloat (json.at ("pitch"));
        for (const auto& robin : json.at ("robins"))
            layer.robins.push_back (readRobin (robin, stems));
        return layer;
    }

    Piece::Articulation readArticulation (const Json& json, const std::vector<Piece::Stem>& stems)
    {
        Piece::Articulation articulation;
        articulation.id = json.at ("id").get<std::string>();
        articulation.name = json.at ("name").get<std::string>();
        if (json.contains ("tags"))
            articulation.tags = readTags (json.at ("tags"));
        for (const auto& alterationJson : json.at ("alterations"))
        {
            Piece::Alteration alteration;
            alteration.id = alterationJson.at ("id").get<std::string>();
            for (const auto& layer : alterationJson.at ("layers"))
                alteration.layers.push_back (readLayer (layer, stems));
            articulation.alterations.push_back (std::move (alteration));
        }
        return articulation;
    }

    Piece::Variant readVariant (const Json& json, const std::vector<Piece::Stem>& stems)
    {
        Piece::Variant variant;
        variant.id = json.at ("id").get<std::string>();
        variant.name = json.at ("name").get<std::string>();
        if (json.contains ("tags"))
            variant.tags = readTags (json.at ("tags"));
        // Each stem gets a default envelope before any is read, so the list matches the stems in
        // length and order even when "envelopes" is absent or names just some of them.
        variant.envelopes.assign (stems.size(), Piece::Envelope {});
        if (json.contains ("envelopes"))
        {
            for (const auto& member : json.at ("envelopes").items())
            {
                // The key is a stem id, and an unknown one throws. Either member may be left out:
                // { "sustainDb": -6 } sets the sustain and keeps releaseMs at -1.
                auto& envelope = variant.envelopes[(std::size_t) indexById (stems, member.key(), "stem")];
                envelope.sustainDb = optionalFloat (member.value(), "sustainDb", 0.0f);
                envelope.releaseMs = optionalFloat (member.value(), "releaseMs", -1.0f);
            }
        }
        for (const auto& articulation : json.at ("articulations"))
            variant.articulations.push_back (readArticulation (articulation, stems));
        return variant;
    }

    // Reads over a set in place, so whatever the JSON lacks keeps the value the set came with.
    // Microphone keys are stored as text without a lookup among the stems, so an unknown stem id
    // does not throw here as it does in readRobin and readVariant.
    void fillEqSet (Piece::EqSet& set, const Json& json)
    {
        if (! json.is_object())
            return;
        if (json.contains ("piece"))
            set.piece = readEqBands (json.at ("piece"));
        if (json.contains ("mics") && json.at ("mics").is_object())
            for (const auto& member : json.at ("mics").items())
                set.mics[member.key()] = readEqBands (member.value());
    }
} // namespace

// The comparison is exact, so "Kick" gives `other`, just as an unknown word does. No text is
// rejected.
PieceRole pieceRoleFromText (const std::string& text)
{
    static const std::pair<const char*, PieceRole> roles[] = {
        { "kick", PieceRole::kick },     { "snare", PieceRole::snare }, { "tom", PieceRole::tom },
        { "hihat", PieceRole::hihat },   { "ride", PieceRole::ride },   { "cymbal", PieceRole::cymbal },
        { "trig", PieceRole::trig },     { "user", PieceRole::user },
    };
    for (const auto& [name, role] : roles)
        if (text == name)
            return role;
    return PieceRole::other;
}

// "bell" has no row in the table because it is also the fallback: the word itself and any unknown
// text both end at the last return.
EqBandType eqBandTypeFromText (const std::string& text)
{
    static const std::pair<const char*, EqBandType> types[] = {
        { "lowShelf", EqBandType::lowShelf }, { "highShelf", EqBandType::highShelf },
        { "lowCut", EqBandType::lowCut },     { "highCut", EqBandType::highCut },
        { "notch", EqBandType::notch },
    };
    for (const auto& [name, type] : types)
        if (text == name)
            return type;
    return EqBandType::bell;
}

EqBands readEqBands (const Json& json)
{
    // Starting from the defaults keeps the result complete for short lists: with two elements
    // given, bands 2 and 3 stay the bell at 2500 Hz and the high shelf at 8 kHz.
    auto bands = defaultEqBands();
    if (! json.is_array())
        return bands;
    const auto defaults = defaultEqBands();
    for (std::size_t i = 0; i < json.size() && i < bands.size(); ++i)
    {
        const auto& element = json[i];
        auto& band = bands[i];
        // The type falls back to bell at each position, while the frequency falls back to the
        // default of the same position. An empty object in first place therefore gives a bell at
        // 40 Hz, switched off. An element that is not an object makes value() throw.
        band.type = eqBandTypeFromText (element.value ("type", std::string ("bell")));
        band.hz = limited (optionalFloat (element, "hz", defaults[i].hz), 10.0f, 22000.0f);
        band.db = limited (optionalFloat (element, "db", 0.0f), -30.0f, 30.0f);
        band.q = limited (optionalFloat (element, "q", 1.0f), 0.025f, 40.0f);
        band.on = element.value ("on", false);
    }
    return bands;
}

std::vector<Piece::EqSet> readEqSets (const Json& json)
{
    // The list starts with one default set, which keeps it from ever being empty, even for null or
    // an empty array.
    std::vector<Piece::EqSet> sets (1);
    if (! json.is_array())
        return sets;
    for (std::size_t i = 0; i < json.size(); ++i)
    {
        const auto& element = json[i];
        // The first element fills set 0 whatever its shape; one that is not an object leaves the
        // default bands. Its "articulations" are not read, because set 0 is the general set and
        // its list has to stay empty.
        if (i == 0)
        {
            Piece::EqSet first;
            fillEqSet (first, element);
            sets[0] = std::move (first);
            continue;
        }
        // A later set needs at least one articulation name, otherwise it is dropped without an
        // error. Set numbers can therefore differ from JSON positions: if element 1 is dropped,
        // element 2 becomes set 1.
        if (! element.is_object() || ! element.contains ("articulations") || ! element.at ("articulations").is_array())
            continue;
        Piece::EqSet set;
        for (const auto& name : element.at ("articulations"))
            if (name.is_string())
                set.articulations.push_back (name.get<std::string>());
        if (set.articulations.empty())
            continue;
        fillEqSet (set, element);
        sets.push_back (std::move (set));
    }
    return sets;
}

// Runs the readers above in order and lets their exceptions through, so a caller gets a whole
// piece or none. qualifiedId stays empty here, as it needs the kit's id, which is not passed in.
Piece readPiece (const Json& json, const std::vector<KitBus>& buses)
{
    Piece piece;
    piece.id = json.at ("id").get<std::string>();
    piece.name = json.at ("name").get<std::string>();
    piece.role = pieceRoleFromText (json.at ("type").get<std::string>());
    piece.velocityCurve = json.at ("velocityCurve").get<std::string>();
    piece.velocityVolume = limited (optionalFloat (json, "velocityVolume", 0.0f), 0.0f, 1.0f);
    piece.trimDb = optionalFloat (json, "trimDb", 0.0f);
    for (const auto& stem : json.at ("stems"))
        piece.stems.push_back (readStem (stem, buses));
    // An absent "eq" is handed on as a null value, which readEqSets answers with a single default
    // set.
    piece.eq = readEqSets (json.contains ("eq") ? json.at ("eq") : Json());
    for (const auto& variant : json.at ("variants"))
        piece.variants.push_back (readVariant (variant, piece.stems));
    // Resolved last because the id is looked up among the variants just read. The key itself is
    // required; null is the way to say that there is no default, stored as -1.
    const auto& defaultVariant = json.at ("defaultVariant");
    piece.defaultVariant = defaultVariant.is_null()
                               ? -1
                               : indexById (piece.variants, defaultVariant.get<std::string>(), "variant");
    return piece;
}
} // namespace halvek::sampler
