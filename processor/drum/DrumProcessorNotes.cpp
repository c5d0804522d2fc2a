// Drum-map application: the engine's note table from the map in effect, the silent-map notice,
// the note names the host shows. Message thread, except the note-name lookup (any thread).
#include "processor/drum/DrumProcessor.h"

#include "grooves/maps/MapText.h"

#include <atomic>

namespace halvek::drums
{
void DrumProcessor::refreshMapKit()
{
    // The surface's copy of the kit: one per published kit, whoever reads maps against it.
    mapKit = surface.loadedMapKit();
    applyKitKeyTables (kitHost_.current() != nullptr ? kitHost_.current()->kitFields : juce::var());
}

std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> DrumProcessor::playedNotes()
{
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> played;
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return played;
    const auto& triggers = kit->kit.triggers;
    const auto canSoundPiece = [this] (int piece) { return canSound (piece); };
    for (auto& item : parseMapText (kit->kit, kit->mappingIndex, surface.drumMaps.effectiveText()))
    {
        // A trigger of a piece without sound plays its stand-in, or nothing; a trigger of no
        // piece (the hi-hat pedal) plays as it is.
        auto trigger = item.trigger;
        if (trigger >= 0 && (std::size_t)trigger < triggers.size() && triggers[(std::size_t)trigger].piece >= 0)
        {
            trigger = soundingPiece (kit->kit, trigger, kitFallbacks, canSoundPiece, kitFallbackTriggers);
            if (!canSound (triggers[(std::size_t)trigger].piece))
                trigger = -1;
        }
        played.emplace_back (trigger, std::move (item.notes));
    }
    return played;
}

bool DrumProcessor::fillNoteTable (LoadedKit& kit)
{
    sampler::TriggerState::Table table;
    table.fill (-1);
    bool anyNote = false;
    for (const auto& [trigger, notes] : playedNotes())
        for (const auto note : notes)
            if (note >= 0 && note < 128)
            {
                table[(std::size_t)note] = trigger;
                anyNote = true;
            }
    // One aligned word per note: the render sees either the old or the new trigger.
    auto& target = kit.engine->triggerState.noteTrigger;
    for (std::size_t n = 0; n < table.size(); ++n)
        std::atomic_ref<std::int32_t> (target[n]).store (table[n], std::memory_order_relaxed);
    return anyNote;
}

void DrumProcessor::checkMapSilent()
{
    if (kitHost_.current() != nullptr && mapKit == nullptr)
        refreshMapKit();
    if (auto* kit = kitHost_.current(); kit != nullptr && kit->engine != nullptr)
    {
        const bool anyNote = fillNoteTable (*kit);
        if (anyNote)
            mapSilentShown = false;
        else if (!mapSilentShown)
        {
            mapSilentShown = true;
            Notice notice;
            notice.key = "map-silent";
            notice.title = "This map plays nothing";
            notice.message = "Pick another map, or assign keys on the Settings page.";
            notices_.report (notice);
        }
    }
    updateNoteNames();
    loadGroove();
    if (state_.keyLights.get())
        sendKeyColours();
    mapChanged();
}

void DrumProcessor::updateNoteNames()
{
    std::array<juce::String, 128> names;
    if (const auto* kit = kitHost_.current())
    {
        // A note is named after the piece its trigger plays; the first trigger mapped to it wins.
        const auto& record = kit->kit;
        for (const auto& [trigger, notes] : playedNotes())
        {
            if (trigger < 0 || (std::size_t)trigger >= record.triggers.size())
                continue;
            const auto piece = record.triggers[(std::size_t)trigger].piece;
            if (piece < 0 || (std::size_t)piece >= record.pieces.size())
                continue; // a trigger that plays no piece of its own (the pedal) names nothing
            const juce::String name (record.pieces[(std::size_t)piece].name);
            for (const auto note : notes)
                if (note >= 0 && note < 128 && names[(std::size_t)note].isEmpty())
                    names[(std::size_t)note] = name;
        }
    }
    {
        const juce::SpinLock::ScopedLockType lock (noteNamesLock);
        if (names == noteNames)
            return;
        noteNames.swap (names);
    }
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

std::optional<juce::String> DrumProcessor::getNameForMidiNoteNumber (int note, int)
{
    if (note < 0 || note > 127)
        return std::nullopt;
    const juce::SpinLock::ScopedLockType lock (noteNamesLock);
    const auto& name = noteNames[(std::size_t)note];
    if (name.isEmpty())
        return std::nullopt;
    return name;
}
} // namespace halvek::drums
