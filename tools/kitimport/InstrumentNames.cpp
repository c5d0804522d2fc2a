// Reading an instrument's kind, stroke and distinguishing words from its name.
#include "tools/kitimport/InstrumentNames.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace halvek::tools::kitimport
{
namespace
{
using Words = std::vector<std::string>;

// Compares whole words and case by case, so the word must already be lower case, as nameWords
// leaves it; "rims" does not match "rim".
bool isOneOf (const std::string& word, std::initializer_list<const char*> list)
{
    return std::any_of (list.begin(), list.end(), [&] (const char* w) { return word == w; });
}

// The stroke a word names for instruments of the kind, in the kind's own terms; empty when the
// word names none.
std::string strokeOf (Kind kind, const std::string& w)
{
    // "hit" is a stroke of every kind, so isStrokeWord accepts it. analyseName then drops it,
    // which leaves the stroke of a plain hit empty.
    if (w == "hit")
        return "hit";
    // The kind has to be known first because one word can mean different strokes: "rim" is
    // "rimshot" on a snare but stays "rim" on percussion, and "mute" is "choke" on a cymbal but
    // stays "mute" on percussion.
    switch (kind)
    {
    case Kind::hihat:
        if (isOneOf (w, {"closed", "close", "cl", "chh", "tight"}))
            return "closed";
        if (isOneOf (w, {"open", "opened", "op", "ohh"}))
            return "open";
        if (isOneOf (w, {"semi", "semiopen", "half", "halfopen"}))
            return "semi";
        if (isOneOf (w, {"pedal", "foot", "pd", "phh", "chick"}))
            return "pedal";
        if (isOneOf (w, {"swish"}))
            return "swish";
        if (isOneOf (w, {"choke", "choked", "grab"}))
            return "choke";
        if (isOneOf (w, {"splash"}))
            return "splash";
        return {};
    case Kind::snare:
    case Kind::tom:
        if (isOneOf (w, {"rimshot", "rim"}))
            return "rimshot";
        if (isOneOf (w, {"sidestick", "crossstick", "rimclick"}))
            return "sidestick";
        if (isOneOf (w, {"roll"}))
            return "roll";
        if (isOneOf (w, {"ghost"}))
            return "ghost";
        if (isOneOf (w, {"flam"}))
            return "flam";
        if (isOneOf (w, {"buzz"}))
            return "buzz";
        return {};
    // A kick has no stroke besides "hit", so a word like "pedal" in its name ends up among the
    // distinguishing words.
    case Kind::kick:
        return {};
    case Kind::percussion:
        if (isOneOf (w, {"pedal", "foot"}))
            return "pedal";
        // Percussion strokes keep the word as written, except that "muted" becomes "mute" so both
        // spellings give one stroke.
        if (isOneOf (w, {"slap", "tone", "bass", "mute", "muted", "open", "closed", "heel", "toe", "head",
                         "rim", "bell", "bow", "edge", "choke"}))
            return w == "muted" ? std::string ("mute") : w;
        return {};
    default: // the cymbals
        if (isOneOf (w, {"bell", "cup"}))
            return "bell";
        if (isOneOf (w, {"bow"}))
            return "bow";
        if (isOneOf (w, {"edge"}))
            return "edge";
        if (isOneOf (w, {"tip"}))
            return "tip";
        if (isOneOf (w, {"choke", "choked", "stop", "grab", "mute", "muted"}))
            return "choke";
        if (isOneOf (w, {"flink"}))
            return "flink";
        return {};
    }
}

// Words that name one thing together ("side stick", "semi open", "hi hat") as one word.
Words joinPairs (const Words& words)
{
    // A joined word has an effect only if kindOf or strokeOf knows it ("bassdrum", "semiopen"), so
    // a new pair needs its joined form in one of their lists too.
    static const std::pair<const char*, const char*> pairs[] = {
        {"hi", "hat"},    {"bass", "drum"}, {"kick", "drum"}, {"side", "stick"}, {"cross", "stick"},
        {"rim", "click"}, {"rim", "shot"},  {"semi", "open"}, {"half", "open"},  {"floor", "tom"},
    };
    Words out;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto joined =
            std::find_if (std::begin (pairs), std::end (pairs),
                          [&] (const auto& p) {
                              // The bounds test comes first, so the last word is never compared
                              // with one past the end.
                              return i + 1 < words.size() && words[i] == p.first && words[i + 1] == p.second;
                          });
        if (joined != std::end (pairs))
        {
            // A floor tom stays a tom that is a floor tom.
            if (std::string (joined->first) == "floor")
            {
                // "floor tom" comes out as "tom", "floor": kindOf takes "tom" as the kind, and
                // "floor" goes to the rest, where it tells this tom from the others.
                out.push_back ("tom");
                out.push_back ("floor");
            }
            else
                out.push_back (words[i] + words[i + 1]);
            // Steps over the second word of the pair, which is already written and must not start
            // another pair.
            ++i;
        }
        else
            out.push_back (words[i]);
    }
    return out;
}

// The kind the words name; the words that name it (and say nothing of the stroke) go to `used`.
Kind kindOf (const Words& w, std::set<std::size_t>& used)
{
    // The position of the first word of the name that is in the list, or -1. The result is signed
    // so that -1 can be told from index 0.
    const auto find = [&] (std::initializer_list<const char*> list) -> long
    {
        for (std::size_t i = 0; i < w.size(); ++i)
            if (isOneOf (w[i], list))
                return (long)i;
        return -1;
    };
    const auto taken = [&] (long at, Kind kind)
    {
        used.insert ((std::size_t)at);
        return kind;
    };

    // The order of these tests decides names that fit several kinds. "Hat Splash" is a hi-hat
    // because hats come before splash cymbals, and "splash" is then read as its stroke.
    if (const auto at = find ({"hihat", "hihats", "hh", "hat", "hats"}); at >= 0)
        return taken (at, Kind::hihat);
    // These carry the stroke as well, which the stroke reading takes from them.
    if (find ({"chh", "ohh", "phh"}) >= 0)
        return Kind::hihat;
    if (const auto at = find ({"kick", "kik", "bd", "bassdrum", "kickdrum"}); at >= 0)
        return taken (at, Kind::kick);
    if (const auto at = find ({"snare", "snr", "sn"}); at >= 0)
        return taken (at, Kind::snare);
    // These words stay out of `used`, so "Side Stick" becomes a snare and strokeOf still finds
    // "sidestick" in it.
    if (find ({"rimshot", "sidestick", "crossstick", "rimclick", "rim"}) >= 0)
        return Kind::snare;
    // Any word that begins with "tom" counts, so "toms" and "tomtom" do too. Just the first such
    // word is marked as used.
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i].rfind ("tom", 0) == 0)
        {
            used.insert (i);
            return Kind::tom;
        }
    if (const auto at = find ({"china", "chinese"}); at >= 0)
        return taken (at, Kind::china);
    if (const auto at = find ({"splash"}); at >= 0)
        return taken (at, Kind::splash);
    // Must come before the ride test, or "Crash Ride" would be a ride. Marking "ride" as used
    // keeps it from becoming a distinguishing word.
    if (const auto at = find ({"crash"}); at >= 0)
    {
        // A crash-ride is a crash that is also played as a ride.
        if (const auto ride = find ({"ride"}); ride >= 0)
            used.insert ((std::size_t)ride);
        return taken (at, Kind::crash);
    }
    if (const auto at = find ({"ride"}); at >= 0)
        return taken (at, Kind::ride);
    // Tested after the particular cymbals, so "China Cymbal" is a china and "cymbal" stays in the
    // rest.
    if (const auto at = find ({"cymbal", "cymbals", "cym"}); at >= 0)
        return taken (at, Kind::cymbal);
    // Nothing is marked as used here, so a name like "Cowbell" keeps its word in the rest.
    return Kind::percussion;
}
} // namespace

std::vector<std::string> nameWords (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    int type = 0; // 1 letters, 2 digits
    for (const char raw : text)
    {
        const auto c = (unsigned char)raw;
        // Bytes from 0x80 up count as letters, which keeps a UTF-8 character whole within its
        // word. The character tests need the unsigned value, since a negative char is outside
        // their range.
        const int t = std::isdigit (c) != 0 ? 2 : (std::isalpha (c) != 0 || c >= 0x80) ? 1 : 0;
        if (t != type && !word.empty())
        {
            words.push_back (word);
            word.clear();
        }
        type = t;
        if (t != 0)
            word += (char)std::tolower (c);
    }
    // The last word has no change of type after it, so it is added here.
    if (!word.empty())
        words.push_back (word);
    return words;
}

bool isStrokeWord (Kind kind, const std::string& word)
{
    return !strokeOf (kind, word).empty();
}

// Splits off the parentheses first, so the model never affects the kind. "Snare 2 Ghost (Maple
// 14)" gives model "Maple 14", kind snare, stroke "ghost" and rest "2".
NameParts analyseName (const std::string& name)
{
    NameParts parts;
    std::string shown;
    int depth = 0;
    for (const char c : name)
    {
        // Nested parentheses are followed by depth and not copied. A ")" with none open stays in
        // the shown name, and a "(" that is never closed sends the remaining text to the model.
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
        {
            --depth;
            // The blank keeps separate groups apart: "(A) (B)" gives "A B" once the end is
            // trimmed.
            parts.model += parts.model.empty() ? "" : " ";
            continue;
        }
        else if (depth > 0)
            parts.model += c;
        else
            shown += c;
    }
    const auto trim = [] (std::string s)
    {
        const auto first = s.find_first_not_of (" \t-_:");
        const auto last = s.find_last_not_of (" \t-_:");
        // Text made up of separators alone gives an empty string; substr would throw on a start of
        // npos.
        return first == std::string::npos ? std::string() : s.substr (first, last - first + 1);
    };
    parts.model = trim (parts.model);
    parts.shown = trim (shown);
    for (std::size_t at = 0; at < parts.shown.size();)
    {
        const auto end = std::min (parts.shown.find (' ', at), parts.shown.size());
        // Skips the empty piece between two blanks, which taking out parentheses in mid-name
        // leaves behind.
        if (end > at)
            parts.shownWords.push_back (parts.shown.substr (at, end - at));
        at = end + 1;
    }

    // The indices in `used` count joined words, so the loop below must run over this same list.
    const auto words = joinPairs (nameWords (parts.shown));
    std::set<std::size_t> used;
    parts.kind = kindOf (words, used);
    // Keeps a stroke from being listed twice: "Muted" and "Mute" on percussion give one "mute", at
    // the place of the first.
    std::set<std::string> strokes;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (used.count (i) != 0)
            continue;
        const auto stroke = strokeOf (parts.kind, words[i]);
        if (stroke.empty())
            parts.rest.push_back (words[i]);
        else if (stroke != "hit" && strokes.insert (stroke).second)
            parts.stroke.push_back (stroke);
    }
    return parts;
}
} // namespace halvek::tools::kitimport
