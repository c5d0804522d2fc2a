// Building grooves: translation, note filtering, loop length, wrapping and ordering.
#include "grooves/loading/BuildGroove.h"

#include "grooves/library/GrooveIds.h"
#include "grooves/midi/ReadMidiFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace halvek::drums
{
// Turns MIDI data into a looping pattern for the drum map in use. noteTranslation pairs the two
// maps by trigger, buildGrooveFrom applies the table, chooses the loop length and orders the
// events, and the other two builders parse their source and then use both. A source note becomes
// the first note of the matching current trigger; if several pairs claim it, the last one wins.
// grooveTempoFromName stands apart and reads only the id's text.
NoteTranslation noteTranslation (const std::vector<TriggerNotes>& sourceMap,
                                 const std::vector<TriggerNotes>& currentMap)
{
    NoteTranslation table;
    table.fill (-1);
    for (const auto& source : sourceMap)
        for (const auto& current : currentMap)
        {
            if (current.trigger != source.trigger || current.notes.empty())
                continue;
            for (const auto note : source.notes)
                if (note >= 0 && note <= 127)
                    table[(std::size_t)note] = current.notes.front();
        }
    return table;
}

Groove buildGrooveFrom (const MidiFileData& data, const NoteTranslation& translation, std::string name)
{
    Groove groove;
    groove.name = std::move (name);
    groove.ticksPerQuarter = data.ticksPerQuarter;
    groove.tempoBpm = data.tempoBpm;
    std::optional<std::uint64_t> lastNoteOn;
    for (const auto& event : data.events)
    {
        // Only note-offs (0x80 to 0x8F) and note-ons (0x90 to 0x9F) enter the pattern.
        if (event.status < 0x80 || event.status > 0x9F)
            continue;
        const int note = translation[(std::size_t) (event.data1 & 0x7F)];
        if (note < 0)
            continue;
        // In MIDI a note-on with velocity 0 is a note-off, so 0x93 with velocity 0 is stored as
        // 0x83.
        const bool on = (event.status & 0xF0) == 0x90 && event.data2 > 0;
        const auto channel = (std::uint8_t) (event.status & 0x0F);
        groove.events.push_back ({event.tick, (std::uint8_t) ((on ? 0x90 : 0x80) | channel),
                                  (std::uint8_t)note, (std::uint8_t) (on ? event.data2 : 0)});
        // Notes dropped by the translation never get here, so they cannot lengthen the loop.
        if (on)
            lastNoteOn = std::max (lastNoteOn.value_or (0), event.tick);
    }

    // One beat of the time signature in ticks: 480 a quarter in 6/8 gives 480 * 4 / 8 = 240. The
    // lower limit of 1 prevents a division by zero below.
    const std::uint64_t beat =
        std::max<std::int64_t> ((std::int64_t)data.ticksPerQuarter * 4 / std::max (data.denominator, 1), 1);
    // The file's end counts only when it lies on a beat and after the last note-on. Otherwise the
    // loop ends at the next beat after that note: with a beat of 480, a last note at 1900 gives
    // 1920, and one at 1920 gives 2400. Without notes it is one beat.
    if (data.endTick > 0 && data.endTick % beat == 0 &&
        (!lastNoteOn.has_value() || data.endTick > *lastNoteOn))
        groove.lengthTicks = data.endTick;
    else
        groove.lengthTicks = (lastNoteOn.value_or (0) / beat + 1) * beat;

    // The length is greater than every note-on's tick, so only note-offs can move: in a loop of
    // 1920, tick 1930 becomes 10.
    for (auto& event : groove.events)
        event.tick %= groove.lengthTicks;
    // Wrapping breaks the order. At equal ticks note-offs go first, so that a wrapped one does not
    // cut off a note starting there; the stable sort keeps file order otherwise.
    std::stable_sort (groove.events.begin(), groove.events.end(),
                      [] (const auto& a, const auto& b)
                      {
                          if (a.tick != b.tick)
                              return a.tick < b.tick;
                          return (a.status & 0xF0) == 0x80 && (b.status & 0xF0) != 0x80;
                      });
    return groove;
}

std::optional<Groove> buildGrooveFromBytes (std::string_view bytes, const std::string& path,
                                            const std::vector<TriggerNotes>& currentMap,
                                            const std::vector<TriggerNotes>& sourceMap, std::string* error)
{
    std::string problem;
    const auto data = parseMidiFile (bytes, &problem);
    if (!data.has_value())
    {
        if (error != nullptr)
            *error = path + ": " + problem;
        return std::nullopt;
    }
    return buildGrooveFrom (*data, noteTranslation (sourceMap, currentMap), grooveNameFromId (path));
}

std::optional<Groove> buildGroove (const std::string& path, const std::vector<TriggerNotes>& currentMap,
                                   const std::vector<TriggerNotes>& sourceMap, std::string* error)
{
    const auto translation = noteTranslation (sourceMap, currentMap);
    const auto data = readMidiFile (path, error);
    if (!data.has_value())
        return std::nullopt;
    // Splits at a backslash as well as "/", whereas ids use "/" alone.
    auto name =
        path.substr (path.find_last_of ("/\\") == std::string::npos ? 0 : path.find_last_of ("/\\") + 1);
    if (const auto dot = name.find_last_of ('.'); dot != std::string::npos)
        name.resize (dot);
    return buildGrooveFrom (*data, translation, name);
}

float grooveTempoFromName (const std::string& id)
{
    const auto name = grooveNameFromId (id);
    std::string lower (name);
    std::transform (lower.begin(), lower.end(), lower.begin(),
                    [] (unsigned char c) { return (char)std::tolower (c); });
    // Lowercasing keeps the length, so positions in lower also fit name. In "Beat 120 BPM" the
    // match is at 9, end steps back over the space to 8 and start over the digits to 5, giving
    // 120.
    const auto at = lower.find ("bpm");
    if (at == std::string::npos || at == 0)
        return 0.0f;
    auto end = at;
    while (end > 0 && name[end - 1] == ' ')
        --end;
    auto start = end;
    while (start > 0 && (std::isdigit ((unsigned char)name[start - 1]) || name[start - 1] == '.'))
        --start;
    if (start == end)
        return 0.0f;
    // Locale-free: "98.5" is 98.5 whatever the C locale says.
    float tempo = 0.0f;
    // Text that is no number, such as a lone ".", leaves the tempo at 0.
    std::from_chars (name.data() + start, name.data() + end, tempo);
    return tempo;
}
} // namespace halvek::drums
