// The factory grooves held in the program as one ZIP archive, their installation into the shared
// grooves folder, and the ".pack" stamp that tells whether an installed pack matches this build.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kiru
{
// The archive's bytes (constant data of the program).
std::span<const std::uint8_t> grooveArchive();

// FNV-1a over the archive's bytes with the product's start value, as lowercase hex.
juce::String groovePackStamp();
std::uint64_t groovePackHash (std::span<const std::uint8_t> bytes);

// Whether this process has found this very pack folder matching the archive (once found, never
// forgotten in a process). A later instance over another shared data folder (the user's data home
// moved) still sets its own up.
bool groovePackCompleteIn (const juce::File& packFolder);

// (relative path, entry index) of each groove entry ("grooves/<path>.mid"), in archive order.
std::vector<std::pair<juce::String, int>> grooveEntries (juce::ZipFile& archive);

// <shared data>/Grooves, holding "Kiru Grooves" (the factory pack) and "User Grooves".
juce::File defaultGroovesFolder();

struct InstallResult
{
    int written = 0;
    bool allSucceeded = false;
};
// Writes each groove that is missing or empty (or, with overwrite, differs from the archive).
// Files the archive does not hold are never touched.
InstallResult installGroovePack (const juce::File& packFolder, bool overwrite);
// Restores missing grooves; stamps the folder when everything is in place. True when complete
// and stamped.
bool refreshGroovePack (const juce::File& packFolder);
// Puts every groove back to the archive's content; stamps only a folder without a stamp.
int reinstallGroovePack (const juce::File& packFolder);

// Older layouts: a flat grooves folder becomes the pack folder, an old "User Grooves" beside it
// moves under "Grooves".
void reorganiseGrooveFolders (const juce::File& sharedFolder);
// Moves the user's grooves out of an old grooves folder; earlier packs and unfinished downloads
// in it are deleted.
void adoptLegacyGrooves (const juce::File& oldFolder, const juce::File& userFolder);
// The whole set-up: reorganise, adopt old grooves, create the user folder, refresh the pack.
bool prepareGrooveFolders();

// One groove's bytes read straight from the archive by its relative path; empty when absent.
juce::MemoryBlock readBuiltInGroove (const juce::String& name);
} // namespace kiru
