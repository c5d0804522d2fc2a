// How a preset is named ("factory:" or "user:" and a relative path) and what one listed preset
// carries.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
struct PresetId
{
    static constexpr int factory = 0;
    static constexpr int user = 1;

    int kind = user;
    // Relative path without extension, parts joined by "/". Empty means "no preset".
    juce::String path;

    // "factory:..." gives kind 0, "user:..." kind 1, the path being what follows the first ":";
    // any other text gives kind 1 with an empty path.
    static PresetId parse (const juce::String& text);
    // "factory:" or "user:" followed by the path.
    juce::String toText() const;
    bool isEmpty() const { return path.isEmpty(); }

    friend bool operator== (const PresetId& a, const PresetId& b)
    {
        return a.kind == b.kind && a.path == b.path;
    }
};

// One row of the preset list.
struct PresetInfo
{
    PresetId id;
    juce::String name;
    // Factory: the source name, then "/" and the entry's folder when it has one. User: the folder
    // below the user presets folder, empty at the top level.
    juce::String folder;
    juce::File file; // the user preset file; empty for factory rows
};

// The first folder below the row's source, which names the kit the preset belongs to (empty: no
// particular kit).
juce::String presetTopFolder (const PresetInfo& row);
} // namespace halvek
