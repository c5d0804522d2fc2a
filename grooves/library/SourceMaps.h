// The source-map table: which drum map the notes of library grooves and folders were written
// for, read from "source-maps.txt" (id, tab, map reference) when its modification time changes and
// written back whole after every change. Several instances share the file: each re-reads it before
// it changes anything, so a change saved elsewhere is merged first. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums
{
class SourceMaps
{
public:
    juce::File file;

    // Reads another file (or none, for the empty file) from scratch: the table is emptied and the
    // next lookup reads the file whatever its time.
    void setFile (const juce::File& next);

    // Re-reads the file when its modification time changed; true when it was re-read.
    bool reload();
    // The reference of a library id or its nearest recorded ancestor; empty for other ids.
    std::string sourceMapOf (const std::string& id);

    // The id's own entry (no folder fallback); empty when it has none.
    std::string entryOf (const std::string& id);
    // True when an id below the folder (the folder id, "/", more) has an entry.
    bool hasEntriesInside (const std::string& folderId);

    // Sets the library id's entry (an empty map removes it), after a re-read. False (nothing
    // changed, nothing to save) for an id outside the library or without a file.
    bool set (const std::string& id, const std::string& mapId);
    // As `set`, after removing every entry below the folder; siblings that merely share the
    // folder's name as a prefix keep theirs.
    bool setInside (const std::string& folderId, const std::string& mapId);

    // Writes the whole table: "id\tmap\r\n" per entry in id order, an empty file for none, replacing
    // the file in one step; the write is recorded in the file facts so that this table does not
    // read it back. A failed write keeps the old file and answers "path: problem"; the table keeps
    // the change.
    juce::Result save();

    const std::map<std::string, std::string>& entries() const { return table; }
    // Map references as a drum-map rename rewrites them; `save` afterwards.
    std::map<std::string, std::string>& editableEntries() { return table; }

    int changes() const { return changeCount; }

    // Points every entry naming the old map reference at the new one; the number replaced.
    int replaceReference (const std::string& from, const std::string& to);

private:
    std::map<std::string, std::string> table;
    std::int64_t seenTime = -1;
    int changeCount = 0;
};
} // namespace halvek::drums
