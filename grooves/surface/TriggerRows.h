// The kit seen as rows for the keys strip and the note menus: one row per trigger with its notes
// and kind, one entry per piece with its stems and their buses, the triggers on a note, and the
// per-key assign menu's groups. Message thread.
#pragma once

#include "kit/record/KitDescription.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums
{
struct PieceRow
{
    // Row kinds: a plain trigger, a long choke, another choke articulation, the hi-hat pedal.
    enum Kind : std::int32_t
    {
        plain = 0,
        chokeLong = 1,
        choke = 2,
        pedal = 3
    };

    std::string triggerId;
    std::string triggerName;
    std::int32_t note1 = -1; // -1 = none
    std::int32_t note2 = -1;
    std::string pieceId; // empty when the trigger has no valid piece
    std::string articulation;
    std::int32_t kind = plain;

    bool operator== (const PieceRow&) const = default;
};

struct StemEntry
{
    std::string id;
    std::string name;
    bool stereo = false;

    bool operator== (const StemEntry&) const = default;
};

struct PieceListEntry
{
    std::string id;
    std::string name;
    std::vector<StemEntry> stems;
    std::vector<std::string> stemBuses; // display name of the bus each stem plays through
    std::string typeWord;

    bool operator== (const PieceListEntry&) const = default;
};

struct AssignGroup
{
    struct Item
    {
        std::string triggerId;
        std::string triggerName;
        std::int32_t note1 = -1;
        std::int32_t note2 = -1;

        bool operator== (const Item&) const = default;
    };

    std::string title;
    std::vector<Item> items;

    bool operator== (const AssignGroup&) const = default;
};

// The two notes of a trigger id (-1 = none).
using NotesOf = std::function<std::pair<int, int> (const std::string& triggerId)>;

// "kick", "snare", "tom", "hihat", "ride", "cymbal", "trig", "user" or "other" by the piece's type.
std::string pieceTypeWord (sampler::PieceRole role);

// The row kind of a trigger: chokes 1, the pedal 3; else by articulation "ChokeLong" 1, "Choke..." 2.
std::int32_t rowKind (const sampler::Trigger& trigger);

// One row per kit trigger in kit order.
std::vector<PieceRow> pieceRowsOf (const sampler::KitDescription& kit, const NotesOf& notesOf);

// One entry per kit piece in kit order; `stemBus` gives the bus index of a piece's stem (a bus
// outside the kit gives an empty name).
std::vector<PieceListEntry> pieceListOf (const sampler::KitDescription& kit,
                                         const std::function<int (int piece, int stem)>& stemBus);

// The (trigger id, slot) pairs whose slot holds the note, slot 0 before slot 1.
std::vector<std::pair<std::string, int>> slotsOnNote (const std::vector<std::string>& triggerIds,
                                                      const NotesOf& notesOf, int note);

// The per-key assign menu: one group per piece that has rows; triggers without a piece join the
// first hi-hat piece, or a last "Hi-Hat" group when the kit has none.
std::vector<AssignGroup> groupPieceRows (const std::vector<PieceListEntry>& pieces,
                                         const std::vector<PieceRow>& rows, const NotesOf& notesOf);
} // namespace halvek::drums
