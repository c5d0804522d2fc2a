// Key colours and row kinds per note, from the map in effect and the kit's rows.
#include "grooves/surface/KeyColours.h"

#include "grooves/maps/MapText.h"
#include "grooves/surface/KitSurface.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// Works out a palette colour and a row kind for each of the 128 notes. keyColoursOf and
// noteKindsOf both parse the effective map text against the kit's record and walk the items in
// order, using an item's trigger as an index into the piece rows. A colour of 0 doesn't claim its
// note, whereas a kind claims it whatever its value.
bool contains (const std::string& text, const char* part)
{
    return text.find (part) != std::string::npos;
}
} // namespace

std::optional<std::uint8_t> keyColourIndex (std::string_view name)
{
    for (std::size_t i = 0; i < std::size (keyPaletteNames); ++i)
        if (name == keyPaletteNames[i])
            return (std::uint8_t)i;
    return std::nullopt;
}

std::uint8_t typeColour (const std::string& typeWord, const PieceListEntry& piece)
{
    const auto& id = piece.id;
    if (typeWord == "kick")
        return 1;
    if (typeWord == "tom")
        return 2;
    if (typeWord == "snare")
        return 4;
    if (typeWord == "hihat")
        return contains (id, "xhat") ? 6 : 7;
    if (typeWord == "cymbal")
    {
        // The order of these tests decides: an id with both "china" and "stack" gets 13, and one
        // that matches none gets 11.
        if (contains (id, "china"))
            return 13;
        if (contains (id, "splash"))
            return 10;
        if (contains (id, "stack"))
            return 9;
        if (contains (id, "bell"))
            return 12;
        if (contains (id, "gong"))
            return 8;
        return 11;
    }
    if (typeWord == "ride")
        return 15;
    // keyColoursOf takes this 0 as no colour, so an unknown type word leaves the note open.
    return 0;
}

std::array<std::uint8_t, 128> keyColoursOf (const KitSurface& surface, const KeyColourTable& kitKeyColours)
{
    std::array<std::uint8_t, 128> colours{};
    const auto kit = surface.drumMaps.kitHost ? surface.drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return colours;
    const auto items =
        parseMapText (kit->record, defaultMappingIndex (kit->record), surface.drumMaps.effectiveText());
    const auto rows = surface.pieceRows();
    const auto pieces = surface.pieceList();
    for (const auto& item : items)
    {
        // A trigger number outside this kit's rows is skipped before it can serve as an index.
        if (item.trigger < 0 || item.trigger >= (int)rows.size())
            continue;
        const auto& row = rows[(std::size_t)item.trigger];
        std::uint8_t colour = 8; // "mint": a trigger without a piece
        if (!row.pieceId.empty())
        {
            const auto piece =
                std::find_if (pieces.begin(), pieces.end(),
                              [&] (const PieceListEntry& entry) { return entry.id == row.pieceId; });
            // A piece id missing from the list gives 0, not mint; the table can still replace it
            // below.
            colour = piece == pieces.end() ? 0 : typeColour (piece->typeWord, *piece);
        }
        if (const auto own = kitKeyColours.find (row.pieceId); own != kitKeyColours.end())
            colour = own->second;
        // Looked up after the piece so that it overwrites it: with the piece at 3 and the trigger
        // at 9, the key gets 9.
        if (const auto own = kitKeyColours.find (row.triggerId); own != kitKeyColours.end())
            colour = own->second;
        for (const int note : item.notes)
            if (note >= 0 && note < 128 && colours[(std::size_t)note] == 0)
                colours[(std::size_t)note] = colour; // a colour 0 leaves the note to later triggers
    }
    return colours;
}

std::array<std::int32_t, 128> noteKindsOf (const KitSurface& surface)
{
    std::array<std::int32_t, 128> kinds{};
    const auto kit = surface.drumMaps.kitHost ? surface.drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return kinds;
    const auto items =
        parseMapText (kit->record, defaultMappingIndex (kit->record), surface.drumMaps.effectiveText());
    const auto rows = surface.pieceRows();
    // A kind may itself be 0, so a taken note needs its own flag.
    std::array<bool, 128> claimed{};
    for (const auto& item : items)
    {
        if (item.trigger < 0 || item.trigger >= (int)rows.size())
            continue;
        for (const int note : item.notes)
            if (note >= 0 && note < 128 && !claimed[(std::size_t)note])
            {
                claimed[(std::size_t)note] = true;
                kinds[(std::size_t)note] = rows[(std::size_t)item.trigger].kind;
            }
    }
    return kinds;
}
} // namespace halvek::drums
