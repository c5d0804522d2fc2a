// The preset document ("HALVEK_PRESET" with the product's state element): writing it atomically,
// reading a file or an in-memory document, and checking what was read.
#pragma once

#include "presets/PresetDescription.h"

#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
struct PresetReadResult
{
    static constexpr int ok = 0;
    static constexpr int missing = 1;
    static constexpr int tooLarge = 2;
    static constexpr int notAPreset = 3;
    static constexpr int otherProduct = 4;

    int status = notAPreset;
    juce::ValueTree state;      // deep copy of the state element; invalid unless status is 0
    juce::ValueTree meta;       // the "META" element; invalid when absent
    juce::String pluginVersion; // the root's "pluginVersion"; empty when absent
};

// The text shown to the user for a failed load's status.
juce::String presetStatusText (int status);

// The identifier of the state element: the preset description's tag followed by "_PRESET".
juce::Identifier presetTypeOf (const PresetSpec& spec);

// Writes the document through a temporary sibling that replaces the target, so the target is
// never left half written. Fails with "Couldn't create a file in <folder> (no write access?)",
// "Couldn't write <name>: <error>" or "Couldn't replace <name>".
juce::Result writePresetFile (const PresetSpec& spec, const juce::File& target, const juce::ValueTree& state,
                              const juce::ValueTree& meta);

// Reads a file: only a regular file (else status 1), no larger than the description's cap (else 2).
PresetReadResult readPresetFile (const PresetSpec& spec, const juce::File& file);

// XML text (after an optional byte-order mark and white space, a "<") must be valid UTF-8 in the
// plain form nested at most 64 deep; anything else is read as a binary value-tree stream, which
// must pass the stream check first. Invalid tree on any failure.
juce::ValueTree parsePresetXml (const void* data, std::size_t size);

// Checks a parsed document against the preset description (status 0, 3 or 4).
PresetReadResult presetFromTree (const PresetSpec& spec, const juce::ValueTree& tree);
} // namespace halvek
