// The source-map table: which drum map the notes of library grooves and folders were written
// for, read from "source-maps.txt" (id, tab, map reference) when its modification time changes.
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

    int changes() const { return changeCount; }

    // Points every entry naming the old map reference at the new one; the number replaced.
    int replaceReference (const std::string& from, const std::string& to);
    // Writes the table back ("id", tab, reference, one a line, by id); false when writing failed.
    bool save();

private:
    std::map<std::string, std::string> table;
    std::int64_t seenTime = -1;
    int changeCount = 0;
};
} // namespace halvek::drums
