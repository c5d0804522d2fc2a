// Parsing, building and writing map texts.
#include "grooves/maps/MapText.h"

#include <algorithm>
#include <array>

namespace halvek::drums
{
// The lines are views into the text, which must outlive them. Empty lines between breaks are kept:
// "a\n\nb" gives three lines.
std::vector<std::string_view> splitMapLines (std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back (text.substr (start, i - start));
        // Steps over the "\n" of a "\r\n" pair, which would otherwise add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back (text.substr (start));
    return lines;
}

std::int32_t noteOfToken (std::string_view token)
{
    // Without this check an empty token would pass the loop and come out as note 0.
    if (token.empty())
        return -1;
    std::int32_t value = 0;
    for (char c : token)
    {
        if (c < '0' || c > '9')
            return -1;
        value = std::min (value * 10 + (c - '0'), 1000); // saturates: long digit runs stay above 127
    }
    return value <= 127 ? value : -1;
}

// With duplicate names the last one wins here, but the first in mappingIndex. The 0 is no valid
// index when the kit has no mappings; parseMapText checks for that.
int defaultMappingIndex (const sampler::KitDescription& kit)
{
    int found = 0;
    for (std::size_t i = 0; i < kit.mappings.size(); ++i)
        if (kit.mappings[i].name == productMapName)
            found = (int)i;
    return found;
}

int mappingIndex (const sampler::KitDescription& kit, std::string_view name)
{
    for (std::size_t i = 0; i < kit.mappings.size(); ++i)
        if (kit.mappings[i].name == name)
            return (int)i;
    return -1;
}

int triggerIndex (const sampler::KitDescription& kit, std::string_view id)
{
    for (std::size_t i = 0; i < kit.triggers.size(); ++i)
        if (kit.triggers[i].id == id)
            return (int)i;
    return -1;
}

std::vector<TriggerNotes> parseMapText (const sampler::KitDescription& kit, int fallbackMapping,
                                        std::string_view text)
{
    std::vector<bool> named (kit.triggers.size(), false);
    std::array<bool, 128> used{};
    std::vector<TriggerNotes> items;

    for (const auto line : splitMapLines (text))
    {
        const auto equals = line.find ('=');
        // Without "=" the whole line is the key, so a bare trigger id names the trigger with no
        // notes.
        const auto key = trimBlanks (line.substr (0, equals));
        const int trigger = triggerIndex (kit, key);
        if (trigger < 0 || named[(std::size_t)trigger])
            continue;
        // Marked before the notes are read, so a line with no valid note still keeps the fallback
        // away.
        named[(std::size_t)trigger] = true;

        TriggerNotes item{trigger, {}};
        if (equals != std::string_view::npos)
        {
            auto value = line.substr (equals + 1);
            for (;;)
            {
                const auto comma = value.find (',');
                const int note = noteOfToken (trimBlanks (value.substr (0, comma)));
                // "36,x,38,40" gives 36 and 38. The dropped 40 is not marked as used and stays
                // free for the fallback.
                if (note >= 0 && item.notes.size() < 2)
                {
                    item.notes.push_back (note);
                    used[(std::size_t)note] = true;
                }
                if (comma == std::string_view::npos)
                    break;
                value = value.substr (comma + 1);
            }
        }
        items.push_back (std::move (item));
    }

    // This range check also covers -1 and a kit without mappings.
    if (fallbackMapping >= 0 && fallbackMapping < (int)kit.mappings.size())
    {
        for (const auto& entry : kit.mappings[(std::size_t)fallbackMapping].notes)
        {
            if (entry.trigger < 0 || entry.trigger >= (int)kit.triggers.size() ||
                named[(std::size_t)entry.trigger])
                continue;
            TriggerNotes item{entry.trigger, {}};
            // If the text uses 36, a fallback pair 36, 38 becomes just 38, which then counts as
            // the first note. Fallback notes are not marked as used, so two fallback triggers may
            // share one.
            for (const auto note : entry.notes)
                if (note >= 0 && note <= 127 && !used[(std::size_t)note] && item.notes.size() < 2)
                    item.notes.push_back (note);
            items.push_back (std::move (item));
        }
    }
    return items;
}

std::vector<MapEntry> buildMapEntries (const sampler::KitDescription& kit,
                                       const std::vector<TriggerNotes>& items)
{
    std::vector<MapEntry> entries;
    entries.reserve (kit.triggers.size());
    for (const auto& trigger : kit.triggers)
        entries.push_back ({trigger.id, -1, -1});
    for (const auto& item : items)
    {
        if (item.trigger < 0 || item.trigger >= (int)entries.size())
            continue;
        auto& entry = entries[(std::size_t)item.trigger];
        // An item replaces only the notes it has: a later item with one note changes note1 and
        // leaves an earlier note2.
        if (!item.notes.empty())
            entry.note1 = item.notes[0];
        if (item.notes.size() >= 2)
            entry.note2 = item.notes[1];
    }
    return entries;
}

std::string writeMapText (const std::vector<MapEntry>& entries)
{
    std::string text;
    for (const auto& entry : entries)
    {
        text += entry.id + "=";
        if (entry.note1 >= 0)
            text += std::to_string (entry.note1);
        // An entry with only note2 is written without a comma, so "id=40" reads back as note1.
        if (entry.note2 >= 0)
            text += (entry.note1 >= 0 ? "," : "") + std::to_string (entry.note2);
        // noteOfToken refuses "-", so on reading the trigger is named but gets no notes.
        if (entry.note1 < 0 && entry.note2 < 0)
            text += "-";
        text += "\n";
    }
    return text;
}
} // namespace halvek::drums
