// Per-note views of a kit surface whose drum maps read a small kit: rows and their kinds, piece
// entries, key colours and kinds per note, the assign menu's groups, and the trigger that sounds.
#include "grooves/surface/KeyColours.h"
#include "grooves/surface/KitSurface.h"
#include "grooves/surface/SoundingTrigger.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using sampler::PieceRole;
using sampler::TriggerKind;

// Builds small kits in memory and checks the views a KitSurface derives from them. KitBuilder
// fills a KitDescription, pieces before triggers, since a trigger finds its piece by id at the
// moment it is added. The NoteViews fixture hands such a kit and a drum map text to the surface
// through callbacks; rows and piece entries come out, and from these views follow key colours,
// note kinds and the assign menu's groups. The callbacks read the fixture's members when called,
// so a test can swap kit or text and ask again. The remaining tests call the free functions
// directly, without a surface.
struct KitBuilder
{
    // Each stem is an id and an index into kit.buses. The index is stored unchecked, so a test can
    // name a bus the kit does not have.
    int piece (const std::string& id, PieceRole role, std::vector<std::pair<std::string, int>> stems = {})
    {
        sampler::Piece piece;
        piece.id = id;
        piece.name = "Name " + id;
        piece.role = role;
        for (const auto& [stem, bus] : stems)
        {
            sampler::Piece::Stem s;
            s.id = stem;
            s.name = "Stem " + stem;
            s.bus = bus;
            // Bus 1 is the stereo overhead bus in colourKit(), which is why the kick's "oh" stem
            // is expected to be stereo and "in" is not.
            s.stereo = bus == 1;
            piece.stems.push_back (s);
        }
        kit.pieces.push_back (piece);
        return (int)kit.pieces.size() - 1;
    }

    int trigger (const std::string& id, const std::string& pieceId, TriggerKind kind = TriggerKind::hit,
                 const std::string& articulation = {})
    {
        sampler::Trigger trigger;
        trigger.id = id;
        trigger.name = "Trigger " + id;
        trigger.kind = kind;
        trigger.articulation = articulation;
        // An id that matches no piece, such as "", leaves trigger.piece at its initial value, and
        // that is how the tests make a trigger without a piece.
        for (std::size_t p = 0; p < kit.pieces.size(); ++p)
            if (kit.pieces[p].id == pieceId)
                trigger.piece = (int)p;
        kit.triggers.push_back (trigger);
        return (int)kit.triggers.size() - 1;
    }

    int index (const std::string& id) const { return triggerIndex (kit, id); }

    sampler::KitDescription kit;
};

// A kit with one piece of every colour rule and triggers of every row kind.
sampler::KitDescription colourKit()
{
    KitBuilder b;
    b.kit.buses = {{"close", "Close Mics", false}, {"oh", "Overheads", true}};
    b.piece ("kick", PieceRole::kick, {{"in", 0}, {"oh", 1}});
    b.piece ("snare", PieceRole::snare);
    // Two hi-hats of the same role whose colours differ (7 and 6), so the id has to take part in
    // the choice.
    b.piece ("hihat_l", PieceRole::hihat);
    b.piece ("xhat_r", PieceRole::hihat);
    b.piece ("crash_l1", PieceRole::cymbal);
    b.piece ("crash_r1", PieceRole::cymbal);
    b.piece ("china", PieceRole::cymbal);
    b.piece ("splash", PieceRole::cymbal);
    b.piece ("ride", PieceRole::ride);
    b.piece ("tom1", PieceRole::tom);
    // The kit has buses 0 and 1, so 7 points past the end and the stem's bus name must come out
    // empty.
    b.piece ("fx", PieceRole::trig, {{"out", 7}});
    b.trigger ("kick", "kick");
    b.trigger ("snare", "snare");
    b.trigger ("snare_rim", "snare", TriggerKind::hit, "Rim");
    b.trigger ("hihat_pedal", "hihat_l", TriggerKind::hihatCC);
    b.trigger ("xhat", "xhat_r");
    b.trigger ("crash_l1", "crash_l1");
    b.trigger ("crash_l1_choke", "crash_l1", TriggerKind::choke);
    b.trigger ("crash_r1", "crash_r1");
    b.trigger ("crash_r1_choke", "crash_r1", TriggerKind::choke);
    b.trigger ("china", "china");
    b.trigger ("splash", "splash");
    b.trigger ("ride", "ride");
    // These two are plain hits by kind; their articulation alone makes them choke rows. The crash
    // chokes above get there by kind, so both routes are covered.
    b.trigger ("ride_choke", "ride", TriggerKind::hit, "ChokeLong");
    b.trigger ("ride_grab", "ride", TriggerKind::hit, "ChokeGrab");
    b.trigger ("tom1", "tom1");
    b.trigger ("click", "");
    b.trigger ("click2", "");
    b.trigger ("fx", "fx");
    sampler::Mapping gm;
    gm.name = "GM";
    // The map text has no line for china, so this mapping supplies its note. 200 lies outside
    // MIDI's 0 to 127 and is dropped, leaving 52 and an empty second slot. The kick has a line in
    // the text, so its 35 here must not show up.
    gm.notes = {{b.index ("china"), {52, 200}}, {b.index ("kick"), {35}}};
    b.kit.mappings.push_back (gm);
    return b.kit;
}

class NoteViews : public ::testing::Test
{
protected:
    NoteViews()
    {
        // The lambdas capture this and return the members as they are at the time of the call.
        // "GM" matches the name of the mapping colourKit() adds, which makes that mapping the one
        // behind the text.
        surface.drumMaps.kitHost = [this] { return kit; };
        surface.drumMaps.mapText = [this] { return text; };
        surface.drumMaps.mapName = [] { return std::string ("GM"); };
    }

    std::shared_ptr<const MapKit> kit =
        std::make_shared<const MapKit> (MapKit{colourKit(), "/kits/Colour.json"});
    // Line order matters. Note 55 is on the splash line and again on the ride line, and note 47 on
    // tom1 and then on snare_rim, to show which trigger a shared key follows. Adding a line for
    // china would hide the kit mapping the tests rely on.
    std::string text = "kick=36\n"
                       "snare=38,40\n"
                       "hihat_pedal=44\n"
                       "xhat=42\n"
                       "crash_l1=49\n"
                       "crash_l1_choke=50\n"
                       "crash_r1=57\n"
                       "crash_r1_choke=58\n"
                       "splash=55\n"
                       "ride=55,51\n"
                       "ride_choke=53\n"
                       "ride_grab=54\n"
                       "tom1=47\n"
                       "snare_rim=47,37\n"
                       "click=60\n"
                       "click2=61\n"
                       "fx=62\n";
    KitSurface surface;
};

TEST_F (NoteViews, RowsCarryNotesPiecesAndKinds)
{
    const auto rows = surface.pieceRows();
    // There is one row per trigger, in the kit's order, and the loop below depends on it: it uses
    // a trigger's index to pick its row. rows[2] is snare_rim for the same reason.
    ASSERT_EQ (rows.size(), kit->record.triggers.size());
    struct Case
    {
        const char* id;
        // -1 marks an empty slot, as for the kick, which has one note.
        int note1, note2;
        const char* piece;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"kick", 36, -1, "kick", PieceRow::plain},
        {"snare", 38, 40, "snare", PieceRow::plain},
        {"hihat_pedal", 44, -1, "hihat_l", PieceRow::pedal},
        {"crash_l1_choke", 50, -1, "crash_l1", PieceRow::chokeLong},
        {"ride_choke", 53, -1, "ride", PieceRow::chokeLong},
        {"ride_grab", 54, -1, "ride", PieceRow::choke},
        {"click", 60, -1, "", PieceRow::plain},
        {"china", 52, -1, "china", PieceRow::plain}, // from the kit mapping
    };
    for (const auto& c : cases)
    {
        const auto& row = rows[(std::size_t)triggerIndex (kit->record, c.id)];
        EXPECT_EQ (row.triggerId, c.id);
        EXPECT_EQ (row.triggerName, std::string ("Trigger ") + c.id);
        EXPECT_EQ (row.note1, c.note1) << c.id;
        EXPECT_EQ (row.note2, c.note2) << c.id;
        EXPECT_EQ (row.pieceId, c.piece) << c.id;
        EXPECT_EQ (row.kind, c.kind) << c.id;
    }
    EXPECT_EQ (rows[2].articulation, "Rim");

    // With no kit the views come back empty or all zero instead of failing, so callers can ask
    // before a kit has loaded.
    kit = nullptr;
    EXPECT_TRUE (surface.pieceRows().empty());
    EXPECT_TRUE (surface.pieceList().empty());
    EXPECT_EQ (keyColoursOf (surface, {}), (std::array<std::uint8_t, 128>{}));
    EXPECT_EQ (noteKindsOf (surface), (std::array<std::int32_t, 128>{}));
}

TEST_F (NoteViews, PieceEntriesListStemsWithTheirBusesAndTypeWords)
{
    const auto pieces = surface.pieceList();
    ASSERT_EQ (pieces.size(), kit->record.pieces.size());
    EXPECT_EQ (pieces[0].id, "kick");
    EXPECT_EQ (pieces[0].name, "Name kick");
    EXPECT_EQ (pieces[0].stems, (std::vector<StemEntry>{{"in", "Stem in", false}, {"oh", "Stem oh", true}}));
    // stemBuses runs parallel to stems: entry 0 names the bus of "in", entry 1 that of "oh".
    EXPECT_EQ (pieces[0].stemBuses, (std::vector<std::string>{"Close Mics", "Overheads"}));
    EXPECT_EQ (pieces.back().stemBuses, (std::vector<std::string>{""})) << "a bus the kit lacks has no name";
    const char* words[] = {"kick",   "snare",  "hihat", "hihat", "cymbal", "cymbal",
                           "cymbal", "cymbal", "ride",  "tom",   "trig"};
    for (std::size_t p = 0; p < pieces.size(); ++p)
        EXPECT_EQ (pieces[p].typeWord, words[p]) << p;
    // No piece in colourKit() has these two roles, so they are checked directly.
    EXPECT_EQ (pieceTypeWord (PieceRole::user), "user");
    EXPECT_EQ (pieceTypeWord (PieceRole::other), "other");
}

TEST (KeyColours, TypeColoursFollowTheTypeWordThenThePieceId)
{
    struct Case
    {
        const char* word;
        const char* id;
        std::uint8_t colour;
    };
    // The type word is tested first: "ride_bell" is 12 as a cymbal but 15 as a ride, and "kick"
    // under "trig" stays 0. Among cymbals the id decides by what it contains, with china ahead of
    // splash ("splash_china" gives 13). Matching is case sensitive, so "China" finds nothing and
    // gets 11, the same as a crash.
    const Case cases[] = {
        {"kick", "kick", 1},
        {"tom", "tom1", 2},
        {"snare", "snare", 4},
        {"hihat", "xhat_r", 6},
        {"hihat", "hihat_l", 7},
        {"cymbal", "china", 13},
        {"cymbal", "splash_china", 13},
        {"cymbal", "splash", 10},
        {"cymbal", "stack_bell", 9},
        {"cymbal", "ride_bell", 12},
        {"cymbal", "gong", 8},
        {"cymbal", "crash_l1", 11},
        {"cymbal", "China", 11},
        {"ride", "ride_bell", 15},
        {"trig", "kick", 0},
        {"user", "x", 0},
        {"other", "x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (typeColour (c.word, PieceListEntry{c.id, "", {}, {}, c.word}), c.colour)
            << c.word << " " << c.id;
    // "off" is a real entry with index 0, while an unknown name gives nullopt. Keeping the two
    // apart matters, because 0 in a colour table switches a colour off. "Red" fails as the list
    // knows no such spelling.
    EXPECT_EQ (keyColourIndex ("off"), 0);
    EXPECT_EQ (keyColourIndex ("light_orange"), 3);
    EXPECT_EQ (keyColourIndex ("fuchsia"), 16);
    EXPECT_EQ (keyColourIndex ("Red"), std::nullopt);
}

TEST_F (NoteViews, KeysTakeTheColourAndKindOfTheirFirstTrigger)
{
    // Keys may be piece ids or trigger ids. On note 58 the trigger crash_r1_choke has 5 and its
    // piece crash_r1 has 16, and the result is 5. On note 57 there is just the 16.
    const KeyColourTable table{{"tom1", 0}, {"click2", 3}, {"crash_r1", 16}, {"crash_r1_choke", 5}};
    const auto colours = keyColoursOf (surface, table);
    const auto kinds = noteKindsOf (surface);
    struct Case
    {
        int note;
        std::uint8_t colour;
        // The numbers are those of the row kinds: 0 plain, 1 long choke, 2 choke, 3 pedal. Colour
        // and kind are settled separately, so a trigger that is "off" still gives its key a kind.
        std::int32_t kind;
    };
    const Case cases[] = {
        {36, 1, 0},               // kick
        {35, 0, 0},               // the mapping's kick note: the text names kick, so the mapping does not
        {38, 4, 0},  {40, 4, 0},  // both notes of the snare
        {44, 7, 3},               // pedal on hihat_l
        {42, 6, 0},               // xhat
        {49, 11, 0}, {50, 11, 1}, // crash and its choke
        {57, 16, 0},              // the piece's own colour from the kit
        {58, 5, 1},               // the trigger's own colour beats its piece's
        {55, 10, 0},              // shared by splash and ride: the first line wins
        {51, 15, 0}, {53, 15, 1},
        {54, 15, 2}, {47, 4, 0}, // tom1 is "off": its note goes to the rim after it; the kind is still tom1's
        {37, 4, 0},  {60, 8, 0}, // no piece
        {61, 3, 0},              // no piece, but a colour of its own
        {62, 0, 0},              // a "trig" piece
        {52, 13, 0},             // china through the kit mapping
        {0, 0, 0},   {127, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (colours[(std::size_t)c.note], c.colour) << "note " << c.note;
        EXPECT_EQ (kinds[(std::size_t)c.note], c.kind) << "note " << c.note;
    }
}

TEST_F (NoteViews, AssignGroupsPutPiecelessTriggersWithTheFirstHiHat)
{
    // Notes are looked up by trigger id through the surface on each call, so the same lambda
    // serves the smaller kit further down.
    const auto notes = [this] (const std::string& id) { return surface.drumMaps.notesOf (id); };
    const auto groups = groupPieceRows (surface.pieceList(), surface.pieceRows(), notes);
    std::vector<std::string> titles;
    for (const auto& group : groups)
        titles.push_back (group.title);
    EXPECT_EQ (titles, (std::vector<std::string>{"Name kick", "Name snare", "Name hihat_l", "Name xhat_r",
                                                 "Name crash_l1", "Name crash_r1", "Name china",
                                                 "Name splash", "Name ride", "Name tom1", "Name fx"}));
    // hihat_l is the first piece with the hi-hat role. Its own pedal comes first, then the
    // pieceless triggers in kit order. The second hi-hat gets none of them and keeps its single
    // row.
    EXPECT_EQ (groups[2].items,
               (std::vector<AssignGroup::Item>{{"hihat_pedal", "Trigger hihat_pedal", 44, -1},
                                               {"click", "Trigger click", 60, -1},
                                               {"click2", "Trigger click2", 61, -1}}));
    EXPECT_EQ (groups[3].items.size(), 1u);

    // Without a hi-hat piece the pieceless triggers end the list in a group of their own.
    KitBuilder b;
    b.piece ("kick", PieceRole::kick);
    b.piece ("empty", PieceRole::snare);
    b.trigger ("kick", "kick");
    b.trigger ("click", "");
    b.trigger ("clack", "");
    kit = std::make_shared<const MapKit> (MapKit{b.kit, "/kits/Small.json"});
    // The text is replaced along with the kit, as the old one has no line for clack and puts click
    // on 60. The surface needs no call in between.
    text = "kick=36\nclick=37\nclack=38,39\n";
    const auto small = groupPieceRows (surface.pieceList(), surface.pieceRows(), notes);
    ASSERT_EQ (small.size(), 2u) << "a piece without rows has no group";
    EXPECT_EQ (small[0].title, "Name kick");
    EXPECT_EQ (small[1].title, "Hi-Hat");
    EXPECT_EQ (small[1].items, (std::vector<AssignGroup::Item>{{"click", "Trigger click", 37, -1},
                                                               {"clack", "Trigger clack", 38, 39}}));
}

TEST (NoteSlots, ListEverySlotHoldingTheNoteInOrder)
{
    // "a" holds the note in both slots and must be listed twice, while "b" holds it in its second
    // slot only. The result follows the order of the ids passed in, not that of the map, and slot
    // 0 comes before slot 1 within an id.
    const std::map<std::string, std::pair<int, int>> notes{{"a", {40, 40}}, {"b", {41, 40}}, {"c", {40, -1}}};
    const NotesOf notesOf = [&notes] (const std::string& id) { return notes.at (id); };
    EXPECT_EQ (slotsOnNote ({"b", "a", "c"}, notesOf, 40),
               (std::vector<std::pair<std::string, int>>{{"b", 1}, {"a", 0}, {"a", 1}, {"c", 0}}));
    EXPECT_TRUE (slotsOnNote ({"a", "b"}, notesOf, 39).empty());
}

TEST (SoundingPiece, FallsBackThroughTriggersThenPieces)
{
    KitBuilder b;
    b.piece ("crash_l1", PieceRole::cymbal);
    b.piece ("crash_r1", PieceRole::cymbal);
    b.piece ("china", PieceRole::cymbal);
    b.piece ("ride", PieceRole::ride);
    b.piece ("snare", PieceRole::snare);
    b.piece ("kick", PieceRole::kick);
    b.piece ("tom1", PieceRole::tom);
    b.trigger ("crash_l1", "crash_l1");
    b.trigger ("crash_l1_choke", "crash_l1", TriggerKind::choke);
    b.trigger ("crash_r1", "crash_r1");
    // The grab stands ahead of the choke on purpose. Taking the first trigger of the kind would
    // pick it, so reaching crash_r1_choke proves that the suffix "_choke" is matched first.
    b.trigger ("crash_r1_grab", "crash_r1", TriggerKind::choke);
    b.trigger ("crash_r1_choke", "crash_r1", TriggerKind::choke);
    // The id differs from the piece's, so a match by suffix cannot find this trigger; a fallback
    // trigger has to name it.
    b.trigger ("china_hit", "china");
    b.trigger ("ride", "ride");
    b.trigger ("ride_choke", "ride", TriggerKind::hit, "ChokeLong");
    b.trigger ("snare", "snare");
    b.trigger ("snare_flam", "snare", TriggerKind::flam);
    b.trigger ("snare_rim", "snare", TriggerKind::hit, "Rim");
    b.trigger ("kick", "kick");
    b.trigger ("tom1", "tom1");
    b.trigger ("tom1_flam", "tom1", TriggerKind::flam);
    b.trigger ("tom1_side", "tom1", TriggerKind::hit, "Rim");
    b.trigger ("click", "");
    const auto& kit = b.kit;

    struct Case
    {
        const char* name;
        const char* trigger;
        std::set<std::string> loaded;
        FallbackPieces fallbacks;
        FallbackTriggers fallbackTriggers;
        const char* sounding;
    };
    // The cases follow the order of the search. A trigger whose piece is loaded sounds itself;
    // next comes its fallback trigger, if that one's piece is loaded; then the first loaded
    // fallback piece. On that piece the suffix is tried, then the articulation, then the kind. If
    // nothing fits, the trigger asked for is returned: snare_flam stops at the loaded kick, which
    // has no flam, and never gets to tom1_flam.
    const Case cases[] = {
        {"its own piece is loaded",
         "crash_l1_choke",
         {"crash_l1", "crash_r1"},
         {{"crash_l1", {"crash_r1"}}},
         {},
         "crash_l1_choke"},
        {"the same suffix on the fallback piece",
         "crash_l1_choke",
         {"crash_r1"},
         {{"crash_l1", {"crash_r1"}}},
         {},
         "crash_r1_choke"},
        {"a fallback trigger beats the fallback pieces",
         "crash_l1",
         {"crash_r1", "china"},
         {{"crash_l1", {"crash_r1"}}},
         {{"crash_l1", "china_hit"}},
         "china_hit"},
        {"a fallback trigger whose piece is not loaded is passed over",
         "crash_l1",
         {"crash_r1"},
         {{"crash_l1", {"crash_r1"}}},
         {{"crash_l1", "china_hit"}},
         "crash_r1"},
        {"unloaded fallback pieces are skipped",
         "crash_l1",
         {"crash_r1"},
         {{"crash_l1", {"nothing", "china", "crash_r1"}}},
         {},
         "crash_r1"},
        {"the first loaded fallback piece decides even without a counterpart",
         "snare_flam",
         {"kick", "tom1"},
         {{"snare", {"kick", "tom1"}}},
         {},
         "snare_flam"},
        {"a choke falls back to the piece's long choke",
         "crash_l1_choke",
         {"ride"},
         {{"crash_l1", {"ride"}}},
         {},
         "ride_choke"},
        {"the same articulation before the first of the kind",
         "snare_rim",
         {"tom1"},
         {{"snare", {"tom1"}}},
         {},
         "tom1_side"},
        {"else the first of the kind", "snare", {"tom1"}, {{"snare", {"tom1"}}}, {}, "tom1"},
        {"nothing loaded anywhere", "crash_l1", {}, {{"crash_l1", {"crash_r1"}}}, {}, "crash_l1"},
        {"a trigger without a piece stays", "click", {}, {{"", {"kick"}}}, {{"click", "kick"}}, "click"},
    };
    for (const auto& c : cases)
    {
        // The predicate receives a piece index, whereas the case lists piece ids, hence the lookup
        // in the kit.
        const PieceLoaded loaded = [&] (int piece)
        { return c.loaded.count (kit.pieces[(std::size_t)piece].id) > 0; };
        const int t = triggerIndex (kit, c.trigger);
        EXPECT_EQ (soundingPiece (kit, t, c.fallbacks, loaded, c.fallbackTriggers),
                   triggerIndex (kit, c.sounding))
            << c.name;
    }
    // An index outside the trigger list comes back unchanged, so a caller can pass on "no trigger"
    // (-1) without testing for it.
    EXPECT_EQ (soundingPiece (kit, -1, {}, nullptr, {}), -1);
    EXPECT_EQ (soundingPiece (kit, 99, {}, nullptr, {}), 99);
    // The last argument is a piece index, and 3 is the ride. The kick trigger has no suffix, which
    // leads to "ride". The ride has no flam, and 42 is past the seven pieces, so both of those
    // give -1. Unlike soundingPiece(), this function reports a miss instead of returning its
    // input.
    EXPECT_EQ (counterpartTrigger (kit, triggerIndex (kit, "kick"), 3), triggerIndex (kit, "ride"));
    EXPECT_EQ (counterpartTrigger (kit, triggerIndex (kit, "snare_flam"), 3), -1);
    EXPECT_EQ (counterpartTrigger (kit, triggerIndex (kit, "kick"), 42), -1);
}
} // namespace
} // namespace halvek::drums
