// Choosing the kit's trigger for each General MIDI drum note, and notes for the rest.
#include "tools/kitimport/DrumMaps.h"

#include <algorithm>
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
} // namespace

NoteMap generalMidiMap (const KitPlan& plan)
{
    NoteMap map;
    const auto set = [&map] (int note, const std::string& trigger)
    {
        if (!trigger.empty() && map.count (note) == 0)
            map[note] = trigger;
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
    // High tom to floor tom, spread over the six notes.
    const int tomNotes[] = {50, 48, 47, 45, 43, 41};
    for (std::size_t i = 0; i < 6 && !toms.empty(); ++i)
        set (tomNotes[i], toms[i * toms.size() / 6]->articulations.front().triggerId);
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
        set (49, strokeOf (*crashLike[0], {"Hit"}));
        // A second crash where there is one, else the first again.
        std::vector<const PlannedPiece*> crashes2 = crashes;
        crashes2.insert (crashes2.end(), cymbals.begin(), cymbals.end());
        set (57, strokeOf (*(crashes2.size() > 1 ? crashes2[1] : crashLike[0]), {"Hit"}));
        set (52, strokeOf (*(chinas.empty() ? crashLike[0] : chinas[0]), {"Hit"}));
        set (55, strokeOf (*(splashes.empty() ? crashLike[0] : splashes[0]), {"Hit"}));
    }
    if (!rideLike.empty())
    {
        set (51, strokeOf (*rideLike[0], {"Hit", "Bow"}));
        set (59, strokeOf (*(rides.size() > 1 ? rides[1] : rideLike[0]), {"Hit", "Bow"}));
        set (53, strokeOf (*rideLike[0], {"Bell", "Hit"}));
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
