// Note-label presets for a DAW's MIDI editor: one label per mapped note naming the drum it plays,
// written as a ".ptpreset" file in the user's "Note Labels" presets folder. Message thread.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace halvek::drums::skin
{
using NoteLabels = std::vector<std::pair<int, std::string>>;

// Per note the current map assigns, the display name of the first trigger (in kit order) on it.
NoteLabels mapNoteLabels (const KitSurface& surface);

// Documents/Pro Tools/Pro Tools Presets/MIDI Custom Settings/Note Labels.
juce::File noteLabelsFolder();
// The file's bytes: nested length-prefixed blocks around the label records, in note order.
juce::MemoryBlock noteLabelPreset (const NoteLabels& labels);
// Writes "<kit>[ - <map>].ptpreset" into the folder; empty on success (the file in `written`),
// else the message to show.
juce::String writeNoteLabels (const juce::File& folder, const std::string& kitName,
                              const std::string& mapName, const NoteLabels& labels, juce::File& written);
} // namespace halvek::drums::skin
