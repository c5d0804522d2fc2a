// Reading ".hmap" JSON and ".nka" drum-map files against a kit.
#include "grooves/maps/MapImport.h"

#include "kit/text/JsonKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace halvek::drums
{
namespace
{
// The text of a JSON note value: numbers as the JSON writer prints them, texts as they are.
std::string noteText (const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // Unsigned is tested first because is_number_integer() also holds for unsigned values, and one
    // above the int64 maximum would not survive the signed read.
    if (value.is_number_unsigned())
        return std::to_string (value.get<std::uint64_t>());
    if (value.is_number_integer())
        return std::to_string (value.get<std::int64_t>());
    if (value.is_number_float())
        return value.dump();
    // Null, booleans, objects and nested arrays give an empty text, which noteOfJsonText turns
    // into -1.
    return {};
}

// A note from its text: a decimal number (digits with at most one ".", at least one digit) below
// 128; the integer part counts (36.7 gives 36, ".5" gives 0). -1 otherwise.
int noteOfJsonText (std::string_view text)
{
    text = trimBlanks (text);
    const auto dot = text.find ('.');
    const auto whole = text.substr (0, dot);
    // A second "." stays in the fraction and fails the digit test, so "1.2.3" is refused.
    const auto fraction = dot != std::string_view::npos ? text.substr (dot + 1) : std::string_view();
    const auto digitsOnly = [] (std::string_view part)
    { return part.find_first_not_of ("0123456789") == std::string_view::npos; };
    if (!digitsOnly (whole) || !digitsOnly (fraction) || (whole.empty() && fraction.empty()))
        return -1;
    // noteOfToken gives -1 for an empty token, so ".5" needs its own 0 here; "127.9" gives 127 and
    // "128" gives -1.
    return whole.empty() ? 0 : noteOfToken (whole);
}

// The integer value of a JSON value as the map reader takes it: a number's integer part, the
// leading integer of a text (" 12" and "12b" give 12, a text without one 0), 1 or 0 for a boolean,
// 0 for anything else. Kept within 32 bits.
std::int64_t integerOf (const nlohmann::ordered_json& value)
{
    constexpr double limit = 2147483648.0;
    // Clamping comes before the cast because converting a double outside the int64 range is
    // undefined. The upper bound is one above the int32 maximum, so clamp further before narrowing
    // the result.
    if (value.is_number())
        return (std::int64_t)std::clamp (std::trunc (value.get<double>()), -limit, limit);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_string())
        return 0;
    // Taken by reference because the trimmed text is a view into this string; a view of a
    // temporary copy would dangle.
    const auto& whole = value.get_ref<const std::string&>();
    auto text = trimBlanks (whole);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix (1);
    std::int64_t number = 0;
    // The cap at each step keeps long digit runs from overflowing.
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = std::min<std::int64_t> (number * 10 + (text[i] - '0'), (std::int64_t)limit);
    return negative ? -number : number;
}
} // namespace

std::optional<DrumMap> readJsonMap (const sampler::KitDescription& kit, std::string_view json)
{
    // Ordered: the first line for a trigger is the first property in the file. Ordered objects
    // search their members on every insert, so texts with more keys than any map are refused.
    if (!sampler::jsonKeysWithin (json))
        return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // leaves by the same exit.
    const auto root = nlohmann::ordered_json::parse (json, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const auto notes = root.find ("notes");
    const auto format = root.find ("format");
    if (notes == root.end() || !notes->is_object() || format == root.end() || !format->is_string() ||
        format->get<std::string>() != "halvek-drum-map")
        return std::nullopt;
    // A missing version is accepted, and integerOf truncates, so 1.9 passes and 2 does not.
    if (const auto version = root.find ("version"); version != root.end() && integerOf (*version) > 1)
        return std::nullopt;

    DrumMap map;
    std::string text;
    for (const auto& [key, value] : notes->items())
    {
        if (triggerIndex (kit, key) < 0)
        {
            map.unknownIds.push_back (key);
            continue;
        }
        text += key + "=";
        int accepted = 0;
        const auto take = [&] (const nlohmann::ordered_json& element)
        {
            const int note = noteOfJsonText (noteText (element));
            // Refused elements do not use up a place: [200, 36, 38, 40] gives "36,38".
            if (note < 0 || accepted >= 2)
                return;
            text += (accepted++ > 0 ? "," : "") + std::to_string (note);
        };
        if (value.is_array())
            for (const auto& element : value)
                take (element);
        else
            take (value);
        // The line is written even when no note was accepted: "id=" still names the trigger, so
        // parseMapText leaves it unassigned instead of filling it from the fallback mapping.
        text += "\n";
    }
    map.entries = buildMapEntries (kit, parseMapText (kit, defaultMappingIndex (kit), text));
    if (const auto cc = root.find ("hihatCC"); cc != root.end())
        map.hihatCC = (std::int32_t)std::clamp<std::int64_t> (integerOf (*cc), 0, 127);
    if (const auto invert = root.find ("invertCC"); invert != root.end() && invert->is_boolean())
        map.invertCC = invert->get<bool>();
    if (const auto name = root.find ("name"); name != root.end() && name->is_string())
        map.name = name->get<std::string>();
    return map;
}

std::optional<std::vector<std::int32_t>> readNkaIntegers (std::string_view text)
{
    std::vector<std::string_view> lines;
    // Blank lines are dropped here, so front() below has a character to read on every kept line.
    for (const auto line : splitMapLines (text))
        if (!trimBlanks (line).empty())
            lines.push_back (trimBlanks (line));
    if (lines.empty() || lines.front().front() != '%')
        return std::nullopt;
    std::vector<std::int32_t> integers;
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        auto digits = lines[i];
        const bool negative = digits.front() == '-';
        if (negative)
            digits.remove_prefix (1);
        // One bad line, such as "1.5" or a lone "-", refuses the whole text, since skipping it
        // would shift every later integer to another pad.
        if (digits.empty() || digits.find_first_not_of ("0123456789") != std::string_view::npos)
            return std::nullopt;
        // Values beyond 32 bits are out of range: they become -1, which assigns nothing.
        std::int64_t value = 0;
        // The cap of 2^40 lies above both 32-bit limits, so a capped value still fails the range
        // test, and ten times it fits in 64 bits.
        for (char c : digits)
            value = std::min<std::int64_t> (value * 10 + (c - '0'), std::int64_t (1) << 40);
        const bool fits = value <= (negative ? 2147483648LL : 2147483647LL);
        integers.push_back (fits ? (std::int32_t) (negative ? -value : value) : -1);
    }
    return integers;
}

std::vector<MapEntry> importNkaTable (const sampler::KitDescription& kit, std::span<const NkaRow> table,
                                      int stride, int secondOffset, const std::vector<std::int32_t>& integers,
                                      std::vector<std::string>& unknownIds)
{
    // Per trigger, the notes of each row that names it; several rows may share a trigger.
    std::vector<std::vector<std::vector<int>>> rowNotes (kit.triggers.size());
    // Notes the file uses but the result does not assign; triggers filled from the fallback
    // mapping must not take them.
    std::array<bool, 128> reserved{};
    const auto noteAt = [&] (std::size_t at) { return at < integers.size() ? integers[at] : -1; };

    for (const auto& row : table)
    {
        std::vector<int> notes;
        // With stride 2 and offset 1, row 27 reads integers 54 and 55; with stride 1 and offset
        // 53, row 2 reads 2 and 55. An invalid first note is left out, so the second moves to the
        // front.
        for (const auto at :
             {(std::size_t) (row.row * stride), (std::size_t) (row.row * stride + secondOffset)})
            if (const int note = noteAt (at); note >= 0 && note <= 127)
                notes.push_back (note);
        if (notes.empty())
            continue;
        if (const int trigger = triggerIndex (kit, row.id); trigger >= 0)
        {
            rowNotes[(std::size_t)trigger].push_back (notes);
            continue;
        }
        // Only rows with an empty id reserve their notes; an id the kit lacks is just reported by
        // its display name.
        if (*row.id == '\0')
            for (const int note : notes)
                reserved[(std::size_t)note] = true;
        if (std::find (unknownIds.begin(), unknownIds.end(), row.name) == unknownIds.end())
            unknownIds.push_back (row.name);
    }

    std::string text;
    for (std::size_t t = 0; t < kit.triggers.size(); ++t)
    {
        if (rowNotes[t].empty())
            continue;
        std::vector<int> collected;
        // First notes of all rows come before second notes: rows {36, 40} and {38} collect 36, 38,
        // 40, so 36 and 38 are assigned and 40 is reserved.
        for (int which = 0; which < 2; ++which)
            for (const auto& notes : rowNotes[t])
                if ((std::size_t)which < notes.size())
                    collected.push_back (notes[(std::size_t)which]);
        for (std::size_t i = 2; i < collected.size(); ++i)
            reserved[(std::size_t)collected[i]] = true;
        text += kit.triggers[t].id + "=" + std::to_string (collected[0]) +
                (collected.size() > 1 ? "," + std::to_string (collected[1]) : "") + "\n";
    }

    // Without a mapping of this name the index is -1 and nothing is filled in, whereas readJsonMap
    // falls back to mapping 0.
    auto entries = buildMapEntries (kit, parseMapText (kit, mappingIndex (kit, productMapName), text));
    for (std::size_t t = 0; t < entries.size(); ++t)
    {
        // Entries are in kit order, so t indexes both lists. Triggers with notes from the file
        // keep them, even reserved ones.
        if (!rowNotes[t].empty())
            continue;
        for (auto* note : {&entries[t].note1, &entries[t].note2})
            if (*note >= 0 && reserved[(std::size_t)*note])
                *note = -1;
    }
    return entries;
}

std::optional<DrumMap> readNkaMap (const sampler::KitDescription& kit, std::string_view text,
                                   std::int32_t hihatCC, bool invertCC, std::string name)
{
    // Without this check an empty integer list would match 2 * 0 below and give an empty map.
    if (kit.triggers.empty())
        return std::nullopt;
    const auto integers = readNkaIntegers (text);
    if (!integers.has_value())
        return std::nullopt;

    DrumMap map{{}, hihatCC, invertCC, std::move (name), {}};
    const auto count = kit.triggers.size();
    // Tested before the pad layouts, so a kit of 49 triggers reads 98 integers per trigger. All
    // first notes come before all second ones: with 3 triggers, trigger 1 has integers 1 and 4. No
    // fallback fills the gaps.
    if (integers->size() == 2 * count)
    {
        const auto note = [] (std::int32_t v) { return v >= 0 && v <= 127 ? v : -1; };
        for (std::size_t t = 0; t < count; ++t)
            map.entries.push_back (
                {kit.triggers[t].id, note ((*integers)[t]), note ((*integers)[count + t])});
    }
    else if (integers->size() == 98)
        map.entries = importNkaTable (kit, nkaTableA(), 2, 1, *integers, map.unknownIds);
    else if (integers->size() == 127)
        map.entries = importNkaTable (kit, nkaTableB(), 1, 53, *integers, map.unknownIds);
    else
        return std::nullopt;
    return map;
}
} // namespace halvek::drums
