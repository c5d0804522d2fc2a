// The product's folders by maker and product name, the merge that moves an old folder's contents
// into the current one without overwriting anything, and the one-time migration of the folders
// of earlier releases (an old free product name and other spellings of the maker's folder).
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace halvek::drums
{
// The maker word every product folder lives under.
inline constexpr const char* makerWord = "Halvek";

// The shared data folder of a product (kits, grooves): <XDG data>/<maker>/<name>; no folder for
// an empty name.
juce::File sharedDataFolder (const juce::String& productName);

// base / maker / name.
juce::File makerFolder (const juce::File& base, const juce::String& productName);

// Moves every entry of `source` into `target` where nothing of that name exists (folders present
// on both sides are merged), then deletes `source` when nothing (or only a ".DS_Store") is left.
// Symbolic links are moved, never followed. Does nothing when source is not a folder, is the
// target, holds the target, or is the home folder or one above it. Gives the number of entries
// moved.
int mergeFolder (const juce::File& source, const juce::File& target);

// The folders merged into makerFolder (base, product): base / variant / product for each
// spelling of the maker's folder. Only the base itself: its parent is the home folder here.
juce::Array<juce::File> makerFolderCandidates (const juce::File& base, bool common, const juce::String& productName,
                                               const juce::String& extraMaker);

// makerFolder (base, product) after merging the candidates into it; once per target folder and
// process, under a process-wide mutex.
juce::File mergedMakerFolder (const juce::File& base, bool common, const juce::String& productName,
                              const juce::String& extraMaker);

// The per-user data folder (<XDG config>/<maker>/<product>) after the maker-folder merge.
juce::File userDataFolder (const juce::String& productName, const juce::String& extraMaker);

// Merges each old folder into its new one; then renames an old standalone settings file, points
// the configuration file at the folders that moved away whole, and renames the old product's
// preset tag in the user presets. Nothing is reported; nothing is overwritten.
void migrateFolders (const std::vector<std::pair<juce::File, juce::File>>& pairs, const juce::File& configFile,
                     const juce::File& presetsFolder);

// The one-time migration of the old free product's folders; skipped entirely when
// HALVEK_VAZEZ_APP_CONFIG is set.
void migrateLegacyData();
} // namespace halvek::drums
