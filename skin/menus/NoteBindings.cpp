// Note slot bindings and the note picker.
#include "skin/menus/NoteBindings.h"

#include "grooves/maps/MapText.h"
#include "skin/texts/NoteNames.h"

#include <algorithm>
#include <array>

namespace halvek::drums::skin
{
// The split is at the last point, so a trigger id may hold points itself: "map:tom.low.1" gives
// trigger "tom.low" and slot 1. Text without the prefix or without a point gives nullopt.
std::optional<MapBinding> parseMapBinding (const std::string& text)
{
    if (!text.starts_with ("map:"))
        return std::nullopt;
    const auto point = text.rfind ('.');
    if (point == std::string::npos || point < 4)
        return std::nullopt;
    MapBinding binding{text.substr (4, point - 4), 0};
    // Reading stops at the first character that isn't a digit, so "map:kick." gives slot 0. The
    // cap keeps the next step at 10000009 at most, so a long run of digits can't overflow int.
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        binding.slot = std::min (binding.slot * 10 + (text[i] - '0'), 1000000);
    return binding;
}

std::vector<MapTriggerRow> mapTriggerRows (const KitSurface& surface)
{
    std::vector<MapTriggerRow> rows;
    const auto* kit = surface.currentKit();
    if (kit == nullptr || kit->mappings.empty())
        return rows;
    // A negative index turns into a huge size_t here, so the single bounds check below catches it
    // too.
    const auto index = (std::size_t)defaultMappingIndex (*kit);
    if (index >= kit->mappings.size())
        return rows;
    // Flags by trigger index give one row per trigger however many entries name it; entries whose
    // index lies outside the kit are skipped.
    std::vector<bool> mapped (kit->triggers.size(), false);
    for (const auto& entry : kit->mappings[index].notes)
        if (entry.trigger >= 0 && (std::size_t)entry.trigger < mapped.size() && !entry.notes.empty())
            mapped[(std::size_t)entry.trigger] = true;
    for (std::size_t t = 0; t < kit->triggers.size(); ++t)
        if (mapped[t])
            rows.push_back ({kit->triggers[t].id, kit->triggers[t].name});
    // Stable, so triggers with equal names stay in kit order.
    std::stable_sort (rows.begin(), rows.end(),
                      [] (const auto& a, const auto& b) { return a.name < b.name; });
    return rows;
}

std::unique_ptr<Menu<std::string>> notesMenu (const KitSurface& surface, const MapBinding& binding,
                                              int currentNote, juce::Colour takenColour)
{
    // Which other trigger holds each note; the name sorting last wins a shared note.
    std::array<std::string, 128> taken;
    for (const auto& row : mapTriggerRows (surface))
    {
        // The bound trigger is skipped whole, so the note in its other slot isn't marked as taken
        // either.
        if (row.id == binding.trigger)
            continue;
        const auto [first, second] = surface.drumMaps.notesOf (row.id);
        for (const int note : {first, second})
            if (note >= 0 && note < 128)
                taken[(std::size_t)note] = row.name;
    }

    auto menu = std::make_unique<Menu<std::string>>();
    menu->tickFolders = true;
    menu->add ("----", "-1", currentNote < 0);
    menu->addSeparator();
    for (int k = 0; k <= 10; ++k)
    {
        // The last folder is short: k = 10 holds only the eight notes 120 to 127. With the shift
        // of 2 in the label, note 60 (k = 5) sits in "Octave 3".
        const int first = 12 * k, last = std::min (first + 11, 127);
        auto& octave = menu->addFolder ("Octave " + juce::String (k - 2) + " (" + juce::String (first) + "-" +
                                        juce::String (last) + ")");
        for (int n = first; n <= last; ++n)
        {
            auto label = noteName (n);
            const auto& holder = taken[(std::size_t)n];
            if (!holder.empty())
                label << " " << juce::String::charToString ((juce::juce_wchar)0x00B7) << " "
                      << juce::String (holder);
            octave.add (label, std::to_string (n), n == currentNote);
            octave.last().shortcut = juce::String (n);
            if (!holder.empty())
                octave.last().colour = takenColour.withAlpha (0.45f);
        }
    }
    return menu;
}
} // namespace halvek::drums::skin
