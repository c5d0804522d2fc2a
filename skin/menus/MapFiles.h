// User drum maps as files: the ".hmap" writer, the naming rules of user maps, and saving, saving in
// place, renaming, deleting, clearing and importing through the drum-map state. Failures leave the
// chosen map and its file as they were; the writes and the delete say why ("path: problem").
// Message thread.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <string>

namespace halvek::drums::skin
{
// The nine characters a user map name cannot hold.
inline constexpr const char* forbiddenNameCharacters = "\\/:*?\"<>|";
inline constexpr int longestMapName = 48;

// Writes the current map (every trigger, notes in slot order, the hi-hat controller and its
// inversion) as a drum map file named `name`, replacing the file in one step.
juce::Result writeMapFile (const DrumMapState& state, const juce::File& file, const std::string& name);
// Empty when the trimmed name can name a user map, else the message to show.
std::string mapNameProblem (const DrumMapState& state, const std::string& name, bool allowCurrent);
bool isKitMapName (const DrumMapState& state, const std::string& name);
// Writes the map under the trimmed name first; only once it is written do the files of that name
// in other letter case go, and does the map count as saved under it.
juce::Result saveUserMap (DrumMapState& state, const std::string& name);
juce::Result saveUserMapInPlace (DrumMapState& state);
bool renameUserMapFile (DrumMapState& state, const std::string& newName);
// Renames the chosen user map and the groove source maps that refer to it.
bool renameUserMap (KitSurface& surface, const std::string& newName);
// Moves the chosen user map's file to the Trash; fails without a Trash folder.
juce::Result deleteUserMap (DrumMapState& state);
void clearAllNotes (DrumMapState& state);
// Reads a ".hmap", ".json" or ".nka" file and stores it as a new user map under a free name;
// problems go to the state's notice hook.
bool importMapFile (DrumMapState& state, const juce::File& file);
} // namespace halvek::drums::skin
