// Reading the source-map table and looking ids up through their folders.
#include "grooves/library/SourceMaps.h"

#include "core/files/FileFacts.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/TextFile.h"
#include "grooves/library/GrooveIds.h"

namespace halvek::drums
{
namespace
{
// Keeps a table from library ids to map references in step with a text file that other instances
// may write too. Lookups and the set methods call reload first, which reads only when the file's
// time differs from seenTime. Changes live in the table alone until save writes it whole, so save
// has to follow a change before a newer file refills the table.
constexpr std::int64_t maxSourceMapFileSize = 4 * 1024 * 1024;
}

void SourceMaps::setFile (const juce::File& next)
{
    file = next;
    table.clear();
    seenTime = -1;
}

bool SourceMaps::reload()
{
    if (file == juce::File())
        return false;
    const auto time = FileFacts::of (file.getFullPathName().toStdString());
    if (time == seenTime)
        return false;
    // Noted before the read: a file that cannot be read as text leaves an empty table and is not
    // tried again until its time changes.
    seenTime = time;
    ++changeCount;
    table.clear();
    const auto read = platform::readWholeFile (file, maxSourceMapFileSize);
    const auto text = read.bytes.has_value() ? platform::utf8Text (*read.bytes) : std::nullopt;
    if (!text.has_value())
        return true;
    for (const auto& line : juce::StringArray::fromLines (*text))
    {
        const int tab = line.indexOfChar ('\t');
        // Skips lines without a tab (-1) and lines with nothing before it (0). Later tabs stay in
        // the reference, and a later line for the same id wins.
        if (tab <= 0)
            continue;
        table[line.substring (0, tab).toStdString()] = line.substring (tab + 1).toStdString();
    }
    return true;
}

std::string SourceMaps::entryOf (const std::string& id)
{
    reload();
    const auto found = table.find (id);
    return found != table.end() ? found->second : std::string();
}

bool SourceMaps::hasEntriesInside (const std::string& folderId)
{
    reload();
    const auto prefix = folderId + "/";
    // Ids are sorted, so if the first one at or after the prefix does not start with it, none
    // does.
    const auto next = table.lower_bound (prefix);
    return next != table.end() && next->first.starts_with (prefix);
}

bool SourceMaps::set (const std::string& id, const std::string& mapId)
{
    if (!isLibraryGrooveId (id) || file == juce::File())
        return false;
    reload();
    if (mapId.empty())
        table.erase (id);
    else
        table[id] = mapId;
    return true;
}

bool SourceMaps::setInside (const std::string& folderId, const std::string& mapId)
{
    if (!isLibraryGrooveId (folderId) || file == juce::File())
        return false;
    reload();
    const auto prefix = folderId + "/";
    // Entries below the folder stand next to each other in the sorted table, so the loop can stop
    // at the first id without the prefix; erase returns the next entry.
    for (auto it = table.lower_bound (prefix); it != table.end() && it->first.starts_with (prefix);)
        it = table.erase (it);
    return set (folderId, mapId);
}

juce::Result SourceMaps::save()
{
    if (file == juce::File())
        return juce::Result::fail ("source-maps.txt: no folder to keep it in");
    juce::String text;
    for (const auto& [id, mapId] : table)
        text << juce::String::fromUTF8 (id.c_str()) << "\t" << juce::String::fromUTF8 (mapId.c_str())
             << "\r\n";
    // Counted before the write, so changes() moves even when the folder or file cannot be written.
    ++changeCount;
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + made.getErrorMessage());
    // UTF-8 without a byte-order mark; an empty table leaves an empty file.
    const auto written = platform::replaceFileSafely (file, text);
    if (written.wasOk())
        seenTime = FileFacts::instance()->record (file).modified;
    return written;
}

std::string SourceMaps::sourceMapOf (const std::string& id)
{
    if (!isLibraryGrooveId (id))
        return {};
    reload();
    // Cuts one part off the end each round: "User Grooves/Rock/a.mid", then "User Grooves/Rock",
    // then "User Grooves". The first entry found ends the search, even if its reference is empty.
    for (std::string key = id;;)
    {
        if (const auto found = table.find (key); found != table.end())
            return found->second;
        const auto slash = key.find_last_of ('/');
        if (slash == std::string::npos)
            return {};
        key.resize (slash);
    }
}

// Compares whole references in the table as it stands, without a reload; the file changes only
// with save.
int SourceMaps::replaceReference (const std::string& from, const std::string& to)
{
    int replaced = 0;
    for (auto& [id, reference] : table)
        if (reference == from)
        {
            reference = to;
            ++replaced;
        }
    return replaced;
}
} // namespace halvek::drums
