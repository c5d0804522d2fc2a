// Notes, map-preset and piece menu texts, and gain-reduction meter readings.
#include "skin/texts/MenuTexts.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "host/kits/KitHost.h"
#include "params/ids/InsertParameterId.h"

#include <algorithm>

namespace halvek::drums::skin
{
namespace
{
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
                for (const auto& variant : piece.variants)
                    rows.push_back ({variant.id, variant.name, variant.tags});
                break;
            }
    return rows;
}

float reductionDb (const KitSurface& surface, const std::string& key)
{
    const auto* kit = playingKit (surface);
    const auto* chains = surface.insertChains();
    const auto parsed = parseInsertParameterId (key, reductionIdPrefix, false);
    if (kit == nullptr || kit->engine == nullptr || chains == nullptr || !parsed)
        return 0.0f;
    const auto chain = chains->find (parsed->channel);
    if (chain == chains->end() || parsed->slot < 0 || (std::size_t)parsed->slot >= chain->second.size())
        return 0.0f;
    const auto& insert = chain->second[(std::size_t)parsed->slot];
    const auto& modules = kit->engine->moduleMap;
    const auto entry = modules.find (insert.uid);
    const auto meter = fx::reductionMeterIndex (insert.type);
    if (entry == modules.end() || entry->second.module == nullptr || !meter)
        return 0.0f;
    return entry->second.module->meterValue (*meter);
}

float reductionFraction (const KitSurface& surface, const std::string& expandedKey, float rangeStart)
{
    if (!(rangeStart < 0.0f))
        return 0.0f;
    return std::clamp (reductionDb (surface, expandedKey) / rangeStart, 0.0f, 1.0f);
}
} // namespace halvek::drums::skin
