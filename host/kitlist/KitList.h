// The kit list: every kit file directly in a kit folder or in one of its immediate sub-folders,
// kept until a cheap listing of folder modification times changes. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::drums
{
struct KitEntry
{
    std::string name;       // the kit's display name
    std::string path;       // the kit file's full path
    std::string folderName; // the last path component of the kit folder it was found under
    bool duplicate = false; // an earlier entry has the same name
    bool custom = false;    // a custom kit
};

struct KitList
{
    std::vector<juce::File> folders;        // in search order, the library folder first
    std::vector<juce::File> missingFolders; // not directories at the last scan
    std::vector<KitEntry> entries;          // in scan order
    std::vector<std::int64_t> signature;    // the listing taken at the end of the last scan

    // The first entry of that name (byte for byte), after a rescan when the listing changed; null
    // when there is none.
    const KitEntry* find (const std::string& name);
    // The first entry whose path equals the path exactly, after a rescan when the listing changed;
    // null when there is none.
    const KitEntry* findByPath (const std::string& path);
};

// The entry's name; for a repeated name, followed by " (", the kit folder's name and ")".
std::string kitEntryLabel (const KitEntry& entry);

// Rebuilds the missing folders, the entries and the signature. Per folder, in order: its kit files
// (".json" and ".hkit", any letter case, hidden ones too), then those of its sub-folders except
// those named "grooves", ending in "_skin" or starting with "."; each folder's entries sorted by
// name; a name met before marks the later entry as duplicate.
void scanKitFolders (KitList& list);

// Per folder: its modification time in milliseconds (-1 when it is no directory) followed by the
// modification time of every directory directly in it. Adding, removing or renaming a kit file
// changes the time of the directory that holds it.
std::vector<std::int64_t> listKitFolderFiles (const KitList& list);

// Appends an entry for the file when its header names a kit.
void addKitEntry (std::vector<KitEntry>& found, const juce::File& kitFolder, const juce::File& file);
} // namespace halvek::drums
