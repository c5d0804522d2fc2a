// Turning a groove file into a playable pattern: its notes translated from the drum map it was
// written for to the map in use, looped on a beat boundary.
#pragma once

#include "grooves/maps/MapText.h"
#include "grooves/midi/MidiFileData.h"
#include "grooves/player/GroovePattern.h"

#include <array>
#include <optional>

namespace halvek::drums
{
// Per source note the note of the current map; -1 drops it.
using NoteTranslation = std::array<int, 128>;

NoteTranslation noteTranslation (const std::vector<TriggerNotes>& sourceMap,
                                 const std::vector<TriggerNotes>& currentMap);

// The groove of parsed file data; `name` as given.
Groove buildGrooveFrom (const MidiFileData& data, const NoteTranslation& translation, std::string name);

// Reads the file (plain or inside a packed kit) and builds its groove; *error gets the reader's
// text on failure.
std::optional<Groove> buildGroove (const std::string& path, const std::vector<TriggerNotes>& currentMap,
                                   const std::vector<TriggerNotes>& sourceMap, std::string* error);

// The same from bytes in memory; `path` names them in the groove's name and the error text.
std::optional<Groove> buildGrooveFromBytes (std::string_view bytes, const std::string& path,
                                            const std::vector<TriggerNotes>& currentMap,
                                            const std::vector<TriggerNotes>& sourceMap, std::string* error);

// The tempo in a groove's file name ("Beat 120bpm.mid", "98.5 BPM"); 0 when there is none.
float grooveTempoFromName (const std::string& id);
} // namespace halvek::drums
