// Choosing the kit's trigger for each General MIDI drum note, and notes for the rest.
#include "tools/kitimport/DrumMaps.h"

#include <algorithm>
#include <map>
#include <set>

namespace halvek::tools::kitimport
{
namespace
{
std::vector<const PlannedPiece*> piecesOf (const KitPlan& plan, Kind kind)
{
    std::vector<const PlannedPiece*> found;
    for (const auto& piece : plan.pieces)
        if (piece.kind == kind)
            found.push_back (&piece);
    return found;
}

// The trigger of the piece's first articulation among `ids`, else of its own articulation.
std::string strokeOf (const PlannedPiece& piece, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        for (const auto& a : piece.articulations)
            if (a.id == id)
                return a.triggerId;
    return piece.articulations.front().triggerId;
}

bool hasWord (const PlannedPiece& piece, std::initializer_list<const char*> words)
{
    const auto name = nameWords (piece.name + " " + piece.id);
    return std::any_of (words.begin(), words.end(),
                        [&] (const char* w)
                        { return std::find (name.begin(), name.end(), w) != name.end(); });
}

// General MIDI's percussion by the words of its name: the note for a high or only one, and the
// note for a low one (0 when there is none).
struct PercussionNotes
{
    std::initializer_list<const char*> words;
    int high, low;
};

const PercussionNotes percussion[] = {
    {{"clap", "handclap"}, 39, 0},
    {{"tambourine", "tamb"}, 54, 0},
    {{"cowbell"}, 56, 0},
    {{"vibraslap"}, 58, 0},
    {{"bongo", "bongos"}, 60, 61},
    {{"conga", "congas"}, 63, 64},
    {{"timbale", "timbales"}, 65, 66},
    {{"agogo"}, 67, 68},
    {{"cabasa"}, 69, 0},
    {{"maraca", "maracas"}, 70, 0},
    {{"whistle"}, 71, 72},
    {{"guiro"}, 73, 74},
    {{"clave", "claves"}, 75, 0},
    {{"woodblock", "wood"}, 76, 77},
    {{"cuica"}, 78, 79},
    {{"triangle"}, 81, 80},
};

// The trigger of each piece among `ids` (strokeOf), in the pieces' order.
std::vector<std::string> strokesOf (const std::vector<const PlannedPiece*>& pieces,
                                    std::initializer_list<const char*> ids)
{
    std::vector<std::string> strokes;
    for (const auto* piece : pieces)
        strokes.push_back (strokeOf (*piece, ids));
    return strokes;
}
} // namespace

NoteMap generalMidiMap (const KitPlan& plan)
{
    NoteMap map;
    // The instrument's drum maps give a trigger at most two notes (a third would be dropped and
    // its note left silent): a note goes to the first of its candidates that has room.
    std::map<std::string, int> notesOf;
    const auto setFirst = [&] (int note, const std::vector<std::string>& candidates)
    {
        if (map.count (note) != 0)
            return;
        for (const auto& trigger : candidates)
            if (!trigger.empty() && notesOf[trigger] < maxNotesPerTrigger)
            {
                map[note] = trigger;
                ++notesOf[trigger];
                return;
            }
    };
    const auto set = [&] (int note, const std::string& trigger) { setFirst (note, {trigger}); };
    const auto then = [] (std::vector<std::string> first, const std::vector<std::string>& rest)
    {
        first.insert (first.end(), rest.begin(), rest.end());
        return first;
    };
    const auto kicks = piecesOf (plan, Kind::kick), snares = piecesOf (plan, Kind::snare),
               toms = piecesOf (plan, Kind::tom), hats = piecesOf (plan, Kind::hihat),
               rides = piecesOf (plan, Kind::ride), crashes = piecesOf (plan, Kind::crash),
               chinas = piecesOf (plan, Kind::china), splashes = piecesOf (plan, Kind::splash),
               cymbals = piecesOf (plan, Kind::cymbal);

    if (!kicks.empty())
    {
        set (36, kicks[0]->articulations.front().triggerId);
        set (35, (kicks.size() > 1 ? kicks[1] : kicks[0])->articulations.front().triggerId);
    }
    if (!snares.empty())
    {
        set (38, strokeOf (*snares[0], {"Hit"}));
        set (40, strokeOf (*snares[0], {"Rimshot", "Hit"}));
        set (37, strokeOf (*snares[0], {"SideStick", "Hit"}));
    }
    // High tom to floor tom, spread over the six notes; a tom with its two notes passes a note on
    // to the next lower tom.
    const int tomNotes[] = {50, 48, 47, 45, 43, 41};
    for (std::size_t i = 0; i < 6 && !toms.empty(); ++i)
    {
        std::vector<std::string> candidates;
        for (auto t = i * toms.size() / 6; t < toms.size(); ++t)
            candidates.push_back (toms[t]->articulations.front().triggerId);
        setFirst (tomNotes[i], candidates);
    }
    if (!hats.empty())
    {
        set (42, strokeOf (*hats[0], {"Closed"}));
        set (44, strokeOf (*hats[0], {"Foot", "Closed"}));
        set (46, strokeOf (*hats[0], {"Open2", "Open", "Open1", "Closed"}));
    }

    // Cymbals play in each other's place where the kit lacks one.
    std::vector<const PlannedPiece*> crashLike = crashes;
    for (const auto* list : {&cymbals, &splashes, &chinas, &rides})
        crashLike.insert (crashLike.end(), list->begin(), list->end());
    std::vector<const PlannedPiece*> rideLike = rides;
    for (const auto* list : {&crashes, &cymbals})
        rideLike.insert (rideLike.end(), list->begin(), list->end());
    if (!crashLike.empty())
    {
        const auto crashHits = strokesOf (crashLike, {"Hit"});
        set (49, crashHits[0]);
        // A second crash where there is one, else the first again.
        std::vector<const PlannedPiece*> crashes2 = crashes;
        crashes2.insert (crashes2.end(), cymbals.begin(), cymbals.end());
        const std::vector<std::string> second =
            crashes2.size() > 1 ? std::vector<std::string>{strokeOf (*crashes2[1], {"Hit"})}
                                : std::vector<std::string>{};
        setFirst (57, then (second, crashHits));
        setFirst (52, then (strokesOf (chinas, {"Hit"}), crashHits));
        setFirst (55, then (strokesOf (splashes, {"Hit"}), crashHits));
    }
    if (!rideLike.empty())
    {
        const auto rideHits = strokesOf (rideLike, {"Hit", "Bow"});
        set (51, rideHits[0]);
        const std::vector<std::string> second =
            rides.size() > 1 ? std::vector<std::string>{strokeOf (*rides[1], {"Hit", "Bow"})}
                             : std::vector<std::string>{};
        setFirst (59, then (second, rideHits));
        setFirst (53, then (strokesOf (rideLike, {"Bell", "Hit"}), rideHits));
    }

    for (const auto& entry : percussion)
    {
        std::vector<const PlannedPiece*> found;
        for (const auto& piece : plan.pieces)
            if (piece.kind == Kind::percussion && hasWord (piece, entry.words))
                found.push_back (&piece);
        for (std::size_t i = 0; i < found.size(); ++i)
        {
            const bool low = entry.low != 0 && (hasWord (*found[i], {"low", "lo"}) ||
                                                (i == 1 && !hasWord (*found[i], {"high", "hi"})));
            set (low ? entry.low : entry.high, found[i]->articulations.front().triggerId);
        }
    }
    return map;
}

std::vector<std::string> triggerIds (const KitPlan& plan)
{
    std::vector<std::string> ids;
    for (const auto& piece : plan.pieces)
    {
        if (piece.pedalControlled)
            ids.push_back (piece.id);
        for (const auto& a : piece.articulations)
            ids.push_back (a.triggerId);
    }
    return ids;
}

NoteMap kitMap (const KitPlan& plan, const NoteMap& generalMidi)
{
    NoteMap map = generalMidi;
    std::set<std::string> placed;
    for (const auto& [note, trigger] : map)
        placed.insert (trigger);
    std::vector<int> free;
    for (int n = 82; n <= 127; ++n)
        free.push_back (n);
    for (int n = 34; n >= 0; --n)
        free.push_back (n);
    auto next = free.begin();
    for (const auto& id : triggerIds (plan))
    {
        if (placed.count (id) != 0)
            continue;
        while (next != free.end() && map.count (*next) != 0)
            ++next;
        if (next == free.end())
            break;
        map[*next] = id;
        placed.insert (id);
    }
    return map;
}
} // namespace halvek::tools::kitimport
