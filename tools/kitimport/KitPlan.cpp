// Grouping a Hydrogen kit's instruments into pieces and laying out their velocity layers.
#include "tools/kitimport/KitPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace halvek::tools::kitimport
{
namespace
{
// Ranges that differ by less than this are one range written twice.
constexpr double sameRange = 1e-4;

// The separator goes in only once something has been written, so an empty word at the front leaves
// no leading separator.
std::string joined (const std::vector<std::string>& words, const char* separator)
{
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : separator) + w;
    return out;
}

// Joins the words without a separator, each with its first letter raised: {"rim", "shot"} gives
// "RimShot". The cast to unsigned char is needed because std::toupper is undefined for negative
// char values.
std::string upperCamel (const std::vector<std::string>& words)
{
    std::string out;
    for (auto w : words)
    {
        if (!w.empty())
            w[0] = (char)std::toupper ((unsigned char)w[0]);
        out += w;
    }
    return out;
}

std::string lower (std::string text)
{
    for (auto& c : text)
        c = (char)std::tolower ((unsigned char)c);
    return text;
}

bool isCymbal (Kind kind)
{
    return kind == Kind::ride || kind == Kind::crash || kind == Kind::china || kind == Kind::splash ||
           kind == Kind::cymbal;
}

// The articulation's id, in the names the renderer knows for hi-hats ("Closed", "Foot", "Open1")
// and cymbals ("Choke").
std::string articulationId (Kind kind, const std::vector<std::string>& stroke)
{
    if (kind == Kind::hihat)
    {
        // No stroke and "closed" give the same id, so two hi-hat instruments named in these two
        // ways cannot share one piece: canJoin refuses the second.
        if (stroke.empty() || stroke == std::vector<std::string>{"closed"})
            return "Closed";
        static const std::map<std::string, std::string> hat = {
            {"open", "Open"},   {"semi", "Open1"},      {"pedal", "Foot"},
            {"swish", "Swish"}, {"choke", "FootClose"}, {"splash", "FootSplash"},
        };
        // Only a stroke of a single word is looked up. One of several words, or one not in the
        // table, gets its camel-case form as its id.
        if (stroke.size() == 1)
            if (const auto found = hat.find (stroke[0]); found != hat.end())
                return found->second;
        return upperCamel (stroke);
    }
    if (stroke.empty())
        return "Hit";
    if (stroke == std::vector<std::string>{"sidestick"})
        return "SideStick";
    return upperCamel (stroke);
}

// An instrument group on its way to becoming one piece. The vectors instruments, names and
// articulations run in parallel: entry k of each describes the same Hydrogen instrument, so they
// must grow together. An empty instruments vector marks a group that has been merged into another
// and awaits removal.
struct Group
{
    Kind kind;
    std::string rest, model;
    std::vector<std::string> restWords;
    std::vector<std::size_t> instruments;
    std::vector<NameParts> names;
    std::vector<std::string> articulations;
};

// Articulation ids are unique within a group, since the piece's trigger ids and the hi-hat's takes
// are told apart by the stroke.
bool canJoin (const Group& group, const std::string& articulation)
{
    return std::find (group.articulations.begin(), group.articulations.end(), articulation) ==
           group.articulations.end();
}

// Moves the instruments of one group to the end of another. The emptied group stays in its place
// in the list, so indexes and iterators to the other groups stay valid while merging goes on.
// Callers check canJoin for every articulation first, as nothing is checked here.
void join (Group& into, Group& from)
{
    for (std::size_t i = 0; i < from.instruments.size(); ++i)
    {
        into.instruments.push_back (from.instruments[i]);
        into.names.push_back (from.names[i]);
        into.articulations.push_back (from.articulations[i]);
    }
    from.instruments.clear();
}

// Toms from high to low: "high" before "mid" before "low" before "floor", then by number.
std::pair<double, double> tomRank (const std::vector<std::string>& words)
{
    // A tom without a place word ranks between "mid" and "low", and one without a number counts as
    // 0, ahead of "1". The last place word and the first nonzero number win: {"floor", "2"} gives
    // (3, 2), which sorts after {"low", "5"} with (2, 5).
    double place = 1.5, number = 0.0;
    for (const auto& w : words)
    {
        if (w == "high" || w == "hi" || w == "rack" || w == "top")
            place = 0.0;
        else if (w == "mid" || w == "middle" || w == "med")
            place = 1.0;
        else if (w == "low" || w == "lo")
            place = 2.0;
        else if (w == "floor" || w == "flr")
            place = 3.0;
        else if (!w.empty() && std::isdigit ((unsigned char)w[0]) != 0 && number == 0.0)
            number = std::atof (w.c_str());
    }
    return {place, number};
}

// Keeps only letters and digits and puts "_" between words: {"cow", "bell!"} gives "cow_bell". A
// word with nothing left adds no separator, and the result may be empty, which planKit replaces
// with "perc".
std::string slug (const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words)
    {
        std::string clean;
        for (const char c : w)
            if (std::isalnum ((unsigned char)c) != 0)
                clean += c;
        if (!clean.empty())
            out += (out.empty() ? "" : "_") + clean;
        // The word that crosses the limit is still added whole. The substr below cuts the result
        // to 32 characters.
        if (out.size() >= 32)
            break;
    }
    return out.substr (0, 32);
}

const char* colourOf (Kind kind)
{
    switch (kind)
    {
    case Kind::kick:
        return "red";
    case Kind::snare:
        return "orange";
    case Kind::tom:
        return "yellow";
    case Kind::hihat:
        return "cyan";
    case Kind::ride:
        return "blue";
    case Kind::crash:
        return "violet";
    case Kind::china:
        return "purple";
    case Kind::splash:
        return "magenta";
    case Kind::cymbal:
        return "plum";
    case Kind::percussion:
        return "green";
    }
    // Reached only for a value outside the enumerators above. As the switch has no default label,
    // a compiler can warn when a new Kind lacks a colour.
    return "green";
}

const char* genericName (Kind kind)
{
    switch (kind)
    {
    case Kind::kick:
        return "Kick";
    case Kind::snare:
        return "Snare";
    case Kind::tom:
        return "Tom";
    case Kind::hihat:
        return "Hi-Hat";
    case Kind::ride:
        return "Ride";
    case Kind::crash:
        return "Crash";
    case Kind::china:
        return "China";
    case Kind::splash:
        return "Splash";
    case Kind::cymbal:
        return "Cymbal";
    case Kind::percussion:
        return "Percussion";
    }
    return "Percussion";
}

// The name as written without the words that only name the stroke ("Sabian Hat Closed" is the
// piece "Sabian Hat").
std::string pieceName (const NameParts& parts)
{
    std::vector<std::string> kept;
    for (const auto& word : parts.shownWords)
    {
        // One written word may split into several name words, and it is dropped only when all of
        // them name a stroke. "semi" and "open" count as stroke words for every kind here, while a
        // hi-hat's "Hat" or "HH" is kept because it names the piece itself.
        const auto words = nameWords (word);
        const bool stroke =
            !words.empty() &&
            std::all_of (words.begin(), words.end(),
                         [&] (const std::string& w)
                         { return isStrokeWord (parts.kind, w) || w == "semi" || w == "open"; }) &&
            !(parts.kind == Kind::hihat && (word == "Hat" || word == "HH"));
        // When the name analysis found no stroke, every word stays, even one that could be read as
        // a stroke.
        if (!stroke || parts.stroke.empty())
            kept.push_back (word);
    }
    const auto name = joined (kept, " ");
    // A name made of stroke words alone leaves nothing, so the piece gets the plain name of its
    // kind, such as "Snare".
    return name.empty() ? genericName (parts.kind) : name;
}
} // namespace

const char* busOf (Kind kind)
{
    switch (kind)
    {
    case Kind::kick:
        return "kick";
    case Kind::snare:
        return "snare";
    case Kind::tom:
        return "toms";
    case Kind::hihat:
        return "hihat";
    case Kind::percussion:
        return "perc";
    // Rides, crashes, chinas, splashes and other cymbals share this one bus.
    default:
        return "cymbals";
    }
}

std::vector<PlannedLayer> velocityLayers (const std::vector<HydrogenLayer>& layers, std::size_t instrument)
{
    // Layers with one range are one group, in order of their first appearance.
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        // Each layer is compared with the first member of a group, not the latest, so small
        // differences cannot add up along a chain of nearly equal ranges.
        const auto same = std::find_if (groups.begin(), groups.end(),
                                        [&] (const auto& g)
                                        {
                                            return std::abs (layers[g[0]].min - layers[i].min) < sameRange &&
                                                   std::abs (layers[g[0]].max - layers[i].max) < sameRange;
                                        });
        if (same != groups.end())
            same->push_back (i);
        else
            groups.push_back ({i});
    }
    // How far v lies outside the group's range, 0 inside it. For a range of 0.2 to 0.5, v = 0.6
    // gives 0.1. The bounds are ordered first, so a range written with min above max works the
    // same.
    const auto distance = [&] (const std::vector<std::size_t>& g, double v)
    {
        const double lo = std::min (layers[g[0]].min, layers[g[0]].max),
                     hi = std::max (layers[g[0]].min, layers[g[0]].max);
        return v < lo ? lo - v : v > hi ? v - hi : 0.0;
    };
    std::vector<PlannedLayer> out;
    // -1 is no group, so velocity 1 opens the first layer. This needs at least one entry in
    // layers: with none, chosen would stay -1 too and out.back() would be called on an empty
    // vector. planKit leaves out instruments without layers before it gets here.
    int current = -1;
    for (int velocity = 1; velocity <= 127; ++velocity)
    {
        const double v = velocity / 127.0;
        int chosen = -1;
        // The first group that holds the velocity wins, and the small tolerance absorbs rounding
        // at the bounds. With ranges 0 to 0.5 and 0.5 to 1, velocity 63 (0.496) takes the first
        // and 64 (0.504) the second, giving layers 1..63 and 64..127.
        for (std::size_t g = 0; g < groups.size() && chosen < 0; ++g)
            if (distance (groups[g], v) <= 1e-9)
                chosen = (int)g;
        if (chosen < 0)
        {
            double nearest = 1e9;
            // The strict comparison gives a velocity equally far from two ranges to the one that
            // comes first in the file.
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (const double d = distance (groups[g], v); d < nearest)
                {
                    nearest = d;
                    chosen = (int)g;
                }
        }
        // A layer opens whenever the choice changes, so one group can appear more than once. If a
        // range of 0.4 to 0.6 stands in the file before one of 0 to 1, the result is 1..50 from
        // the wide range, 51..76 from the narrow one and 77..127 from the wide one again, with the
        // same takes as the first.
        if (chosen != current)
        {
            PlannedLayer layer;
            layer.low = velocity;
            for (const auto l : groups[(std::size_t)chosen])
                layer.takes.push_back ({instrument, l});
            out.push_back (layer);
            current = chosen;
        }
        // Every velocity extends the layer in force, which is why the layers meet without gaps or
        // overlaps.
        out.back().high = velocity;
    }
    return out;
}

KitPlan planKit (const HydrogenKit& kit)
{
    KitPlan plan;
    std::vector<Group> groups;
    int empty = 0;
    for (std::size_t i = 0; i < kit.instruments.size(); ++i)
    {
        const auto& instrument = kit.instruments[i];
        if (instrument.layers.empty())
        {
            ++empty;
            continue;
        }
        // An unnamed instrument is named by its position counted from 1, empty ones included, so
        // the number matches its place in the kit file.
        auto parts =
            analyseName (instrument.name.empty() ? "Instrument " + std::to_string (i + 1) : instrument.name);
        // Every instrument starts as a group of its own, which either joins an earlier one or is
        // added. The model is lowered for comparison only; its written form stays in names and
        // reaches the piece from there.
        Group single{parts.kind,
                     joined (parts.rest, " "),
                     lower (parts.model),
                     parts.rest,
                     {i},
                     {parts},
                     {articulationId (parts.kind, parts.stroke)}};
        // Kind, remaining words and model must all agree, and the articulation must still be free.
        // Two kicks with equal names and no stroke both give "Hit", so the second starts a new
        // group and becomes a piece of its own.
        const auto home = std::find_if (groups.begin(), groups.end(),
                                        [&] (const Group& g)
                                        {
                                            return g.kind == single.kind && g.rest == single.rest &&
                                                   g.model == single.model &&
                                                   canJoin (g, single.articulations[0]);
                                        });
        if (home != groups.end())
            join (*home, single);
        else
            groups.push_back (std::move (single));
    }
    if (empty > 0)
        plan.warnings.push_back (std::to_string (empty) + " instrument" + (empty == 1 ? "" : "s") +
                                 " without a sample left out");

    // A cymbal's bell or choke written without the cymbal's word ("Paiste Bell" beside "Paiste
    // Ride") is that cymbal's.
    for (auto& group : groups)
    {
        // Only a lone percussion instrument qualifies, since a group that already has several
        // articulations is a piece in its own right.
        if (group.kind != Kind::percussion || group.instruments.size() != 1)
            continue;
        const auto& stroke = group.names[0].stroke;
        if (stroke.size() != 1 ||
            (stroke[0] != "bell" && stroke[0] != "bow" && stroke[0] != "edge" && stroke[0] != "choke"))
            continue;
        for (auto& cymbal : groups)
        {
            const auto id = articulationId (cymbal.kind, stroke);
            if (isCymbal (cymbal.kind) && !cymbal.instruments.empty() && cymbal.rest == group.rest &&
                cymbal.model == group.model && canJoin (cymbal, id))
            {
                // The id and the kind must change before join copies them: pieceName later reads
                // the kind from names to decide which words are stroke words.
                group.articulations[0] = id;
                group.names[0].kind = cymbal.kind;
                join (cymbal, group);
                break;
            }
        }
    }
    // Instruments of one kind in one mute group are one piece struck in different ways.
    std::map<int, std::set<std::size_t>> muteGroups; // Hydrogen group -> our groups
    // The sets hold indexes into groups, so no group may be erased or moved until the merging
    // below is done. A negative mute group means the instrument has none.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto i : groups[g].instruments)
            if (kit.instruments[i].muteGroup >= 0)
                muteGroups[kit.instruments[i].muteGroup].insert (g);
    for (const auto& [number, members] : muteGroups)
    {
        std::vector<std::size_t> list (members.begin(), members.end());
        for (std::size_t a = 0; a < list.size(); ++a)
            for (std::size_t b = a + 1; b < list.size(); ++b)
            {
                // The group that comes first in the list absorbs the later one. Either may already
                // have been emptied by an earlier pair or another mute group, hence the test
                // before use.
                auto& into = groups[list[a]];
                auto& from = groups[list[b]];
                if (into.instruments.empty() || from.instruments.empty() || into.kind != from.kind)
                    continue;
                // All or nothing: if a single articulation of the later group is already taken,
                // the two groups stay separate pieces.
                const bool fits = std::all_of (from.articulations.begin(), from.articulations.end(),
                                               [&] (const std::string& id) { return canJoin (into, id); });
                if (fits)
                    join (into, from);
            }
    }
    // From here on the indexes stored in muteGroups no longer fit, so the loop below uses only its
    // numbers and looks up the membership afresh.
    std::erase_if (groups, [] (const Group& g) { return g.instruments.empty(); });
    for (const auto& [number, members] : muteGroups)
    {
        std::set<std::size_t> now;
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const auto i : groups[g].instruments)
                if (kit.instruments[i].muteGroup == number)
                    now.insert (g);
        if (now.size() > 1)
            plan.warnings.push_back (
                "mute group " + std::to_string (number) +
                " holds instruments of different kinds: they do not cut each other here");
    }
    // Merging always leaves the instruments in one of the two groups, so the list is empty only
    // when every instrument was skipped for having no layers.
    if (groups.empty())
        throw std::runtime_error ((kit.folder / "drumkit.xml").string() + ": no instrument has a sample");

    // Kit order: kicks, snares, toms from high to low, hi-hats, then the cymbals and percussion.
    std::stable_sort (groups.begin(), groups.end(),
                      [] (const Group& a, const Group& b)
                      {
                          // The order of Kind's enumerators decides the order of the pieces, so
                          // rearranging them changes the kit. The stable sort keeps file order
                          // among pieces that compare equal.
                          if (a.kind != b.kind)
                              return a.kind < b.kind;
                          if (a.kind == Kind::tom)
                              return tomRank (a.restWords) < tomRank (b.restWords);
                          if (a.kind == Kind::crash)
                          {
                              // A crash-ride after the crashes.
                              const auto rides = [] (const Group& g)
                              { return lower (g.names[0].shown).find ("ride") != std::string::npos; };
                              // True only when a alone belongs later. Two crash-rides, or two
                              // plain crashes, compare as equal, which the sort requires of its
                              // comparison.
                              return !rides (a) && rides (b);
                          }
                          return false;
                      });

    // The totals are counted before the loop because the first crash's id already depends on
    // whether another follows.
    std::map<Kind, int> kindCounts, kindTotals;
    for (const auto& group : groups)
        ++kindTotals[group.kind];
    std::set<std::string> ids;
    for (auto& group : groups)
    {
        PlannedPiece piece;
        piece.kind = group.kind;
        const int n = ++kindCounts[group.kind];
        const int total = kindTotals[group.kind];
        static const std::map<Kind, std::string> stems = {
            {Kind::kick, "kick"},   {Kind::snare, "snare"},   {Kind::tom, "tom"},
            {Kind::hihat, "hihat"}, {Kind::ride, "ride"},     {Kind::crash, "crash"},
            {Kind::china, "china"}, {Kind::splash, "splash"}, {Kind::cymbal, "cymbal"},
        };
        std::string base;
        // Toms are always numbered, so a single one is "tom_1". A lone crash is "crash", while two
        // are "crash_1" and "crash_2". Other kinds number from the second on: "kick", "kick_2".
        // Percussion has no entry in stems, where at would throw, so it must be handled first.
        if (group.kind == Kind::percussion)
            base = slug (group.restWords).empty() ? std::string ("perc") : slug (group.restWords);
        else if (group.kind == Kind::tom || (group.kind == Kind::crash && total > 1))
            base = stems.at (group.kind) + "_" + std::to_string (n);
        else
            base = n == 1 ? stems.at (group.kind) : stems.at (group.kind) + "_" + std::to_string (n);
        std::string id = base;
        // Two percussion pieces can have the same slug, and a slug can equal another kind's id.
        // The second "cowbell" becomes "cowbell_2", the third "cowbell_3".
        for (int k = 2; ids.count (id) != 0; ++k)
            id = base + "_" + std::to_string (k);
        ids.insert (id);
        piece.id = id;
        piece.bus = busOf (group.kind);
        piece.colour = colourOf (group.kind);

        // The piece's own articulation first: the plain hit, for a hi-hat the closed one.
        std::vector<std::size_t> order (group.instruments.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const std::string own = group.kind == Kind::hihat ? "Closed" : "Hit";
        // The remaining articulations keep their order in the group. The first entry of order also
        // supplies the piece's name and model below.
        std::stable_partition (order.begin(), order.end(),
                               [&] (std::size_t k) { return group.articulations[k] == own; });
        // With a half-open take in the piece, the fully open one becomes "Open2" so that the two
        // form a numbered series. Without one it stays "Open".
        const bool half = std::find (group.articulations.begin(), group.articulations.end(), "Open1") !=
                          group.articulations.end();
        for (const auto k : order)
        {
            const auto i = group.instruments[k];
            const auto& parts = group.names[k];
            PlannedArticulation articulation;
            articulation.id = group.articulations[k] == "Open" && half ? "Open2" : group.articulations[k];
            articulation.name = parts.shown.empty() ? genericName (group.kind) : parts.shown;
            articulation.stroke = parts.stroke;
            // Spelling out the implied stroke gives the trigger id a last word: "hihat_closed"
            // rather than "hihat_".
            if (group.kind == Kind::hihat && parts.stroke.empty())
                articulation.stroke = {"closed"};
            articulation.instrument = i;
            articulation.layers = velocityLayers (kit.instruments[i].layers, i);
            piece.articulations.push_back (std::move (articulation));
        }
        piece.name = pieceName (group.names[order[0]]);
        piece.model = group.names[order[0]].model;
        // A hi-hat with closed and open takes is played through the pedal: the piece's own trigger
        // picks the take by the pedal's position.
        const auto has = [&] (const char* prefix)
        {
            return std::any_of (piece.articulations.begin(), piece.articulations.end(),
                                [&] (const PlannedArticulation& a) { return a.id.rfind (prefix, 0) == 0; });
        };
        // These are prefix tests, so "Open", "Open1" and "Open2" all count as open takes.
        piece.pedalControlled = group.kind == Kind::hihat && has ("Closed") && has ("Open");
        for (std::size_t a = 0; a < piece.articulations.size(); ++a)
        {
            auto& articulation = piece.articulations[a];
            // On a pedal-controlled hi-hat the bare piece id is left to the piece's own trigger,
            // so even the first articulation gets a longer id: "hihat_closed" beside "hihat_open".
            // On other pieces the first articulation takes the bare id.
            const bool own = a == 0 && !piece.pedalControlled;
            articulation.triggerId = own ? piece.id : piece.id + "_" + joined (articulation.stroke, "_");
            if (articulation.triggerId == piece.id + "_semi")
                articulation.triggerId = piece.id + "_semi_open";
        }
        std::set<int> pieceGroups;
        for (const auto i : group.instruments)
            if (kit.instruments[i].muteGroup >= 0)
                pieceGroups.insert (kit.instruments[i].muteGroup);
        // One instrument with a mute group is enough to set this, but a piece made of a single
        // instrument never cuts itself, whatever its group.
        piece.cutsItself = !pieceGroups.empty() && group.instruments.size() > 1;
        plan.pieces.push_back (std::move (piece));
    }
    return plan;
}
} // namespace halvek::tools::kitimport
