// What a groove's notes say at a glance: its hand tags (which hand-played instruments it mostly
// uses, judged against a drum map, with a warning when many notes fall on notes the map does not
// use) and its preview clip (notes laid out by bar and lane). Pure functions of the MIDI bytes.
#pragma once

#include "grooves/library/GrooveBrowserTypes.h"
#include "grooves/maps/MapText.h"
#include "kit/record/KitDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums
{
// "Hat", "Ride", "Crash", "China", "Toms": the tags in their ranking order.
const std::vector<std::string>& grooveTagNames();

// Per note: a tag index 0..4, noteWithoutTag for a note the map gives only to untagged triggers,
// noteUnused for a note the map does not use.
using TagTable = std::array<std::int8_t, 128>;
inline constexpr std::int8_t noteWithoutTag = -1;
inline constexpr std::int8_t noteUnused = -2;

// The tag index of a trigger by its id, -1 for a trigger that is none of the five.
int triggerTag (std::string_view triggerId);

// The table of a map over the kit's triggers: a note shared by several triggers takes the highest
// tag index among them; notes above 127 and triggers outside the kit are ignored.
TagTable tagTableOf (const std::vector<sampler::Trigger>& triggers, const std::vector<TriggerNotes>& map);
// The table of the kit's own map named "GM"; all unused when the kit has none.
TagTable gmTagTableOf (const sampler::KitDescription& kit);

// The hand tags of MIDI bytes under a table; empty for bytes that do not read or hold no note.
HandTags handTagsOfMidi (std::string_view bytes, const TagTable& table);

// The preview clip of MIDI bytes; empty for bytes that do not read, SMPTE timing or no notes.
GrooveClip grooveClipOfMidi (std::string_view bytes);

// Ticks per bar of the first time signature with both parts above 0 (4/4 when none); 0 for
// SMPTE time.
double ticksPerBar (const juce::MidiFile& file);
} // namespace halvek::drums
