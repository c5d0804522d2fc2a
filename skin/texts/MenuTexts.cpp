// Notes, map-preset and piece menu texts, and gain-reduction meter readings.
#include "skin/texts/MenuTexts.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "host/kits/KitHost.h"
#include "params/ids/InsertParameterId.h"
#include "skin/texts/StateTexts.h"

#include <algorithm>

namespace halvek::drums::skin
{
namespace
{
// Reads piece rows, loading state and meter levels from the kit that is playing, falling back to
// an empty list, false or 0 when there is none. Notes and map names come from the surface's drum
// maps instead. variantUnavailable searches the rows that variantEntries copies out of the kit,
// and reductionFraction scales what reductionDb reads. pieceStillLoading keeps a set of completed
// piece indices on the surface, valid for one kit generation.
const LoadedKit* playingKit (const KitSurface& surface)
{
    const auto* host = surface.kitHostAttached();
    return host != nullptr ? host->current() : nullptr;
}
} // namespace

std::string noteText (const KitSurface& surface, const std::string& list, const std::string& bind)
{
    if (list == "mapPresets")
        return surface.drumMaps.effectiveName();
    // The last dot splits trigger from slot, so "map:snare.rim.1" means trigger "snare.rim", slot
    // 1.
    const auto point = bind.rfind ('.');
    if (!bind.starts_with ("map:") || point == std::string::npos || point < 4)
        return "-1";
    const auto slot = bind.substr (point + 1);
    if (slot != "0" && slot != "1")
        return "-1";
    const auto notes = surface.drumMaps.notesOf (bind.substr (4, point - 4));
    return std::to_string (slot == "0" ? notes.first : notes.second);
}

std::string mapPresetLabel (const KitSurface& surface, const std::string& list, const std::string& bind)
{
    auto text = noteText (surface, list, bind);
    // Once a user map exists, the name GM is left as it is.
    if (!surface.drumMaps.userMapExists() && text == "GM")
        return "General MIDI";
    return text;
}

std::vector<VariantEntry> variantEntries (const KitSurface& surface, const std::string& pieceId)
{
    std::vector<VariantEntry> rows;
    if (const auto* kit = playingKit (surface))
        for (const auto& piece : kit->kit.pieces)
            if (piece.id == pieceId)
            {
                // The row's name holds the variant's id and its label the variant's name;
                // variantUnavailable compares against the id.
                for (const auto& variant : piece.variants)
                    rows.push_back ({variant.id, variant.name, variant.tags});
                break;
            }
    return rows;
}

bool variantUnavailable (KitSurface& surface, const std::string& pieceId)
{
    const auto& choices = surface.variantChoices();
    const auto chosen = choices.find (pieceId);
    const auto name = chosen != choices.end() ? chosen->second : currentVariant (surface, pieceId);
    if (name.empty())
        return false;
    const auto rows = variantEntries (surface, pieceId);
    // Only the presence of the tag counts, not its value.
    return std::any_of (rows.begin(), rows.end(),
                        [&] (const VariantEntry& row) { return row.name == name && row.attributes.contains ("download"); });
}

bool pieceStillLoading (KitSurface& surface, const std::string& pieceId)
{
    const auto* kit = playingKit (surface);
    const auto* engine = kit != nullptr ? kit->engine.get() : nullptr;
    const bool loading = engine != nullptr && !engine->stopping.load()
                         && engine->takesLoaded.load() < (std::int32_t)engine->takeLoadOrder.size();
    if (!loading)
    {
        // Nothing is loading, so the remembered pieces are dropped and the next load scans afresh.
        surface.completePieces.clear();
        return false;
    }
    const int generation = surface.kitGeneration ? surface.kitGeneration() : 0;
    // The set holds indices, which could point at other pieces in another kit.
    if (generation != surface.completePiecesGeneration)
    {
        surface.completePieces.clear();
        surface.completePiecesGeneration = generation;
    }
    const auto& pieces = kit->kit.pieces;
    const auto found = std::find_if (pieces.begin(), pieces.end(), [&] (const auto& p) { return p.id == pieceId; });
    if (found == pieces.end())
        return false;
    const int index = (int)(found - pieces.begin());
    // The engine's slots are read by the kit's piece index, so both must keep the same order. An
    // empty slot reports false and is not remembered.
    const auto* prepared = engine->pieceSlots[(std::size_t)index].load();
    if (prepared == nullptr || surface.completePieces.count (index) != 0)
        return false;
    for (const auto& articulation : prepared->articulations)
        for (const auto& alteration : articulation.alterations)
            for (const auto& layer : alteration.layers)
                for (const auto& take : layer.takes)
                    if (!take.isReady())
                        return true;
    // Reached only when every take is ready; later calls during this load then skip the nested
    // scan.
    surface.completePieces.insert (index);
    return false;
}

float reductionDb (const KitSurface& surface, const std::string& key)
{
    const auto* kit = playingKit (surface);
    const auto* chains = surface.insertChains();
    const auto parsed = parseInsertParameterId (key, reductionIdPrefix, false);
    if (kit == nullptr || kit->engine == nullptr || chains == nullptr || !parsed)
        return 0.0f;
    const auto chain = chains->find (parsed->channel);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (chain == chains->end() || parsed->slot < 0 || (std::size_t)parsed->slot >= chain->second.size())
        return 0.0f;
    const auto& insert = chain->second[(std::size_t)parsed->slot];
    const auto& modules = kit->engine->moduleMap;
    // The chain only describes the insert; its uid finds the running module that holds the meter.
    const auto entry = modules.find (insert.uid);
    const auto meter = fx::reductionMeterIndex (insert.type);
    if (entry == modules.end() || entry->second.module == nullptr || !meter)
        return 0.0f;
    return entry->second.module->meterValue (*meter);
}

float reductionFraction (const KitSurface& surface, const std::string& expandedKey, float rangeStart)
{
    // Written negated so that NaN also gives 0; it keeps a zero start out of the division.
    if (!(rangeStart < 0.0f))
        return 0.0f;
    // Two negatives give a positive fraction: -6 over -20 is 0.3.
    return std::clamp (reductionDb (surface, expandedKey) / rangeStart, 0.0f, 1.0f);
}
} // namespace halvek::drums::skin
