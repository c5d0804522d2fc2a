// Hand tags and preview clips of grooves, read with JUCE's MIDI file reader (note-offs matched).
#include "grooves/library/GrooveAnalysis.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace halvek::drums
{
namespace
{
// Turns raw MIDI bytes into two summaries: hand tags, counted through a 128-entry table that gives
// a tag per note, and a clip of notes placed by bar and lane. The table is built first, from a
// kit's triggers and a note map, and handed to the tagging along with the bytes. Both summaries
// parse the bytes afresh and treat a failed parse as an empty result. Times stay in ticks
// throughout, and the clip divides them by the bar length taken from the file's time signature.
std::optional<juce::MidiFile> readAnalysedMidi (std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    // The stream reads the caller's bytes in place (no internal copy), which holds because it ends
    // with this call while the parsed file owns its events.
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    if (!file.readFrom (in, true))
        return std::nullopt;
    return file;
}
} // namespace

const std::vector<std::string>& grooveTagNames()
{
    static const std::vector<std::string> names{"Hat", "Ride", "Crash", "China", "Toms"};
    return names;
}

int triggerTag (std::string_view id)
{
    // Foot and controller triggers share the "hihat_" prefix but are not played by hand, so they
    // fall through to -1.
    if (id.starts_with ("hihat_") && !id.starts_with ("hihat_foot") && !id.starts_with ("hihat_cc"))
        return 0;
    if (id == "ride_crashed" || id == "ride_main" || id == "ride_bell")
        return 1;
    if (id.starts_with ("crash_") && id.ends_with ("_hit") && id.find ("choke") == std::string_view::npos)
        return 2;
    if (id == "china_hit")
        return 3;
    if (id.starts_with ("tom_"))
        return 4;
    // The same value as noteWithoutTag, so tagTableOf can store the result directly.
    return -1;
}

TagTable tagTableOf (const std::vector<sampler::Trigger>& triggers, const std::vector<TriggerNotes>& map)
{
    TagTable table;
    table.fill (noteUnused);
    for (const auto& entry : map)
    {
        if (entry.trigger < 0 || entry.trigger >= (int)triggers.size())
            continue;
        const auto tag = (std::int8_t)triggerTag (triggers[(std::size_t)entry.trigger].id);
        // The maximum works because noteUnused (-2) < noteWithoutTag (-1) < the tags. A note first
        // claimed by an untagged trigger goes from -2 to -1, and a later tom raises it to 4; the
        // order of the map entries does not matter.
        for (const auto note : entry.notes)
            if (note >= 0 && note <= 127)
                table[(std::size_t)note] = std::max (table[(std::size_t)note], tag);
    }
    return table;
}

TagTable gmTagTableOf (const sampler::KitDescription& kit)
{
    // The first mapping named "GM" decides; later ones of that name are not looked at.
    for (const auto& mapping : kit.mappings)
        if (mapping.name == "GM")
        {
            std::vector<TriggerNotes> map;
            for (const auto& entry : mapping.notes)
                map.push_back ({entry.trigger, entry.notes});
            return tagTableOf (kit.triggers, map);
        }
    TagTable none;
    none.fill (noteUnused);
    return none;
}

HandTags handTagsOfMidi (std::string_view bytes, const TagTable& table)
{
    const auto file = readAnalysedMidi (bytes);
    if (!file || file->getNumTracks() == 0)
        return {};
    int total = 0, unmapped = 0;
    std::array<int, 5> counts{};
    for (int t = 0; t < file->getNumTracks(); ++t)
        for (const auto* event : *file->getTrack (t))
        {
            // JUCE does not count a note-on of velocity 0 as a note-on, so such note-offs stay out
            // of the total.
            if (!event->message.isNoteOn())
                continue;
            ++total;
            const int value = table[(std::size_t)event->message.getNoteNumber()];
            if (value == noteUnused)
                ++unmapped;
            else if (value >= 0)
                ++counts[(std::size_t)value];
        }
    if (total == 0)
        return {};
    // More than a tenth of the notes outside the map gives the warning and no tags: of 20 notes, 2
    // unused ones pass and 3 do not. Notes with noteWithoutTag count in the total but not as
    // unmapped.
    if (unmapped * 10 > total)
        return {{}, true};

    // Ranks tag indices by count. The sort is stable, so equal counts keep the order of
    // grooveTagNames.
    std::array<int, 5> order{0, 1, 2, 3, 4};
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return counts[(std::size_t)a] > counts[(std::size_t)b]; });
    HandTags result;
    const int best = counts[(std::size_t)order[0]];
    if (best > 0)
    {
        result.tags.push_back (grooveTagNames()[(std::size_t)order[0]]);
        const int second = counts[(std::size_t)order[1]];
        // The runner-up needs at least 40% of the leader's count, kept in whole numbers: against
        // 10 hits, 4 are enough (20 >= 20) and 3 are not.
        if (second > 0 && second * 5 >= best * 2)
            result.tags.push_back (grooveTagNames()[(std::size_t)order[1]]);
    }
    return result;
}

GrooveClip grooveClipOfMidi (std::string_view bytes)
{
    const auto file = readAnalysedMidi (bytes);
    if (!file || file->getTimeFormat() <= 0)
        return {};
    const double tpb = ticksPerBar (*file);
    struct Hit
    {
        double time;
        int note;
        float velocity;
    };
    std::vector<Hit> hits;
    double end = 0.0;
    for (int t = 0; t < file->getNumTracks(); ++t)
    {
        const auto* track = file->getTrack (t);
        for (const auto* event : *track)
            if (event->message.isNoteOn())
                hits.push_back ({event->message.getTimeStamp(), event->message.getNoteNumber(),
                                 event->message.getFloatVelocity()});
        // The last event of any kind sets the end, so silence after the final note still counts
        // towards the length.
        if (track->getNumEvents() > 0)
            end = std::max (end, track->getEventTime (track->getNumEvents() - 1));
    }
    if (hits.empty() || tpb <= 0.0)
        return {};

    // Lanes are the distinct notes in ascending order: notes 42, 36, 38, 36 give lanes 36, 38, 42,
    // so note 38 sits on lane 1.
    std::vector<int> lanes;
    for (const auto& hit : hits)
        lanes.push_back (hit.note);
    std::sort (lanes.begin(), lanes.end());
    lanes.erase (std::unique (lanes.begin(), lanes.end()), lanes.end());

    GrooveClip clip;
    clip.lanes = (int)lanes.size();
    // The 0.001 bar of slack keeps an end a tick late from opening another bar: at 1920 ticks per
    // bar, 3841 still gives 2 bars, while 3850 gives 3. An end at tick 0 still gives 1.
    clip.bars = std::max (1, (int)std::ceil (end / tpb - 0.001));
    // Every note is in the sorted lanes, so lower_bound lands exactly on it and its offset is the
    // lane.
    for (const auto& hit : hits)
        clip.notes.push_back ({hit.time / tpb,
                               (int)(std::lower_bound (lanes.begin(), lanes.end(), hit.note) - lanes.begin()),
                               hit.velocity});
    return clip;
}

double ticksPerBar (const juce::MidiFile& file)
{
    const int format = file.getTimeFormat();
    if (format <= 0)
        return 0.0;
    // Searches track by track, so a signature in an earlier track wins even over one that comes
    // sooner in time in a later track.
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* track = file.getTrack (t);
        for (int e = 0; e < track->getNumEvents(); ++e)
        {
            const auto& message = track->getEventPointer (e)->message;
            if (!message.isTimeSignatureMetaEvent())
                continue;
            int numerator = 0, denominator = 0;
            message.getTimeSignatureInfo (numerator, denominator);
            // A whole note is four quarters, so at 480 ticks per quarter 6/8 gives 4 x 480 x 6 / 8
            // = 1440. The leading 4.0 keeps the division from truncating.
            if (numerator > 0 && denominator > 0)
                return 4.0 * format * numerator / denominator;
        }
    }
    return 4.0 * format;
}
} // namespace halvek::drums
