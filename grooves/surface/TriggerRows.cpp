// Trigger rows, piece entries, slots on a note and the assign menu's groups.
#include "grooves/surface/TriggerRows.h"

#include <algorithm>

namespace halvek::drums
{
// Flattens a kit description into rows for its triggers and entries for its pieces, then joins the
// two into the assign menu's groups. groupPieceRows matches them by piece id and relies on two
// conventions set here: the type word "hihat" from pieceTypeWord, and the empty piece id that
// pieceRowsOf leaves on a trigger without a piece. Notes come from the NotesOf callback as a pair,
// one per slot. pieceRowsOf accepts an empty callback, while slotsOnNote and groupPieceRows need
// one that is set.
std::string pieceTypeWord (sampler::PieceRole role)
{
    // The role's number is the index, so the words have to keep the order of the PieceRole values.
    // A number outside the table gives "other".
    static const char* const words[] = {"kick",   "snare", "tom",  "hihat", "ride",
                                        "cymbal", "trig",  "user", "other"};
    const auto index = (int)role;
    return index >= 0 && index < (int)std::size (words) ? words[index] : "other";
}

// The trigger's kind outranks its articulation: one of the choke kind is chokeLong whatever its
// articulation says.
std::int32_t rowKind (const sampler::Trigger& trigger)
{
    if (trigger.kind == sampler::TriggerKind::choke)
        return PieceRow::chokeLong;
    if (trigger.kind == sampler::TriggerKind::hihatCC)
        return PieceRow::pedal;
    // Has to come before the prefix test, which matches "ChokeLong" too and would make it a choke
    // row.
    if (trigger.articulation == "ChokeLong")
        return PieceRow::chokeLong;
    if (trigger.articulation.rfind ("Choke", 0) == 0)
        return PieceRow::choke;
    return PieceRow::plain;
}

std::vector<PieceRow> pieceRowsOf (const sampler::KitDescription& kit, const NotesOf& notesOf)
{
    std::vector<PieceRow> rows;
    rows.reserve (kit.triggers.size());
    for (const auto& trigger : kit.triggers)
    {
        PieceRow row;
        row.triggerId = trigger.id;
        row.triggerName = trigger.name;
        std::tie (row.note1, row.note2) = notesOf ? notesOf (trigger.id) : std::pair<int, int>{-1, -1};
        // A piece index outside the kit leaves the id empty, and groupPieceRows then treats the
        // row as one without a piece.
        if (trigger.piece >= 0 && trigger.piece < (int)kit.pieces.size())
            row.pieceId = kit.pieces[(std::size_t)trigger.piece].id;
        row.articulation = trigger.articulation;
        row.kind = rowKind (trigger);
        rows.push_back (std::move (row));
    }
    return rows;
}

std::vector<PieceListEntry> pieceListOf (const sampler::KitDescription& kit,
                                         const std::function<int (int piece, int stem)>& stemBus)
{
    std::vector<PieceListEntry> list;
    list.reserve (kit.pieces.size());
    for (std::size_t p = 0; p < kit.pieces.size(); ++p)
    {
        const auto& piece = kit.pieces[p];
        PieceListEntry entry;
        entry.id = piece.id;
        entry.name = piece.name;
        for (std::size_t s = 0; s < piece.stems.size(); ++s)
        {
            const auto& stem = piece.stems[s];
            entry.stems.push_back ({stem.id, stem.name, stem.stereo});
            // A given callback replaces the stem's own bus altogether, even when it answers with
            // no valid bus.
            const int bus = stemBus ? stemBus ((int)p, (int)s) : stem.bus;
            // An unknown bus still adds an empty name, so stemBuses stays index for index with
            // stems.
            entry.stemBuses.push_back (
                bus >= 0 && bus < (int)kit.buses.size() ? kit.buses[(std::size_t)bus].name : std::string());
        }
        entry.typeWord = pieceTypeWord (piece.role);
        list.push_back (std::move (entry));
    }
    return list;
}

std::vector<std::pair<std::string, int>> slotsOnNote (const std::vector<std::string>& triggerIds,
                                                      const NotesOf& notesOf, int note)
{
    std::vector<std::pair<std::string, int>> slots;
    for (const auto& id : triggerIds)
    {
        // Both slots are tested on their own: a trigger with the notes 38 and 38 appears twice for
        // note 38, as slot 0 and as slot 1.
        const auto [first, second] = notesOf (id);
        if (first == note)
            slots.emplace_back (id, 0);
        if (second == note)
            slots.emplace_back (id, 1);
    }
    return slots;
}

std::vector<AssignGroup> groupPieceRows (const std::vector<PieceListEntry>& pieces,
                                         const std::vector<PieceRow>& rows, const NotesOf& notesOf)
{
    const auto addRows = [&] (AssignGroup& group, const std::string& pieceId)
    {
        for (const auto& row : rows)
            if (row.pieceId == pieceId)
            {
                const auto [first, second] = notesOf (row.triggerId);
                group.items.push_back ({row.triggerId, row.triggerName, first, second});
            }
    };

    std::vector<AssignGroup> groups;
    bool pieceless = false; // the rows without a piece have found their group
    for (const auto& piece : pieces)
    {
        AssignGroup group{piece.name, {}};
        addRows (group, piece.id);
        // The first hi-hat piece also takes the rows without a piece, after its own; the flag
        // keeps a second hi-hat piece from listing them again.
        if (!pieceless && piece.typeWord == "hihat")
        {
            pieceless = true;
            addRows (group, {});
        }
        // Tested after the rows without a piece have joined, so a hi-hat piece with no rows of its
        // own still gets a group when there are such rows.
        if (!group.items.empty())
            groups.push_back (std::move (group));
    }
    // Without a hi-hat piece, those rows get a group of their own at the end.
    if (!pieceless)
    {
        AssignGroup group{"Hi-Hat", {}};
        addRows (group, {});
        if (!group.items.empty())
            groups.push_back (std::move (group));
    }
    return groups;
}
} // namespace halvek::drums
