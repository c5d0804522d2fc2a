// File work on the user presets folder: listing user presets, merging a folder of an older layout
// into it, and renaming names that file systems reject.
#pragma once

#include "presets/PresetId.h"
#include "presets/PresetDescription.h"

#include <functional>
#include <vector>

namespace halvek
{
// Most user presets one list holds.
inline constexpr int maxListedUserPresets = 10000;

using PresetNoticeSink = std::function<void (const juce::String&)>;

// Appends one user row per preset file of the folder (extension matched ignoring case, natural
// order), then scans its sub-folders, at most maxPresetFolderDepth levels down and at most
// maxListedUserPresets files in all (counter shared by the whole scan). Symbolic links are
// followed; the depth limit bounds a loop of links. The limits are reported through notice.
void scanPresetFolder (const juce::File& folder, const juce::String& prefix, int depth, int& counter,
                       const PresetSpec& spec, const PresetNoticeSink& notice, std::vector<PresetInfo>& rows);

// Moves the content of source into target (created when missing): new files are moved, identical
// ones dropped, differing ones kept beside the newer one under a free " (older)" name. The source
// is deleted when nothing (or only ".DS_Store") is left in it. Links are not followed.
void mergePresetFolder (const juce::File& source, const juce::File& target);

// "<stem> (older)<ext>", else "<stem> (older) 2<ext>", " 3" and so on: the first that is free.
juce::File olderCopyFile (const juce::File& existing);

// Renames the preset files (by their stem) and folders whose names hold characters that file
// systems reject to their encoded names, when that name is free; at most maxPresetFolderDepth
// levels down; entries whose name begins with "." are left alone.
void renameUnsafeNames (const juce::File& folder, int depth, const PresetSpec& spec);

// The entry of that name in the folder, joined as text: JUCE's getChildFile would read a name
// beginning with "~" as the home folder.
juce::File namedChild (const juce::File& folder, const juce::String& name);

// Whether target is free for a rename of entry: missing, or the very same file (a rename that
// changes only the case of a name on a file system that ignores case).
bool isFreeFor (const juce::File& entry, const juce::File& target);
} // namespace halvek
