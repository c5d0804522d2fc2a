// The tolerant Standard MIDI File reader of grooves: plain files or entries of packed kits.
#pragma once

#include "grooves/midi/MidiFileData.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{
// Reads the file through the kit text reader and parses it. On failure nullopt, and *error (when
// not null) is set to the path, ": " and the problem. Keeps no state; any thread.
std::optional<MidiFileData> readMidiFile (const std::string& path, std::string* error);

// The parse alone, on bytes in memory; the problem text alone in *error.
std::optional<MidiFileData> parseMidiFile (std::string_view bytes, std::string* error);
} // namespace halvek::drums
