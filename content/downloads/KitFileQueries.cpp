// A kit file's parts against a catalogue entry.
#include "content/downloads/KitFileQueries.h"

#include "content/downloads/PartsTable.h"

#include "core/files/FileFacts.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace halvek::drums::content
{
namespace
{
// Returns a set, so an id the table lists twice is counted once by the callers. With committedOnly
// false, records still being appended count too.
std::set<std::string> idsOf (const PartsTable& table, bool committedOnly)
{
    std::set<std::string> ids;
    for (const auto& entry : table)
        if (entry.committed || !committedOnly)
            ids.insert (entry.id);
    return ids;
}

// The sum of the entry's parts whose id is among the ids. The catalogue caps each part, yet the
// sum saturates rather than wrap for any entry.
juce::int64 bytesAmong (const CatalogEntry& entry, const std::set<std::string>& ids)
{
    // The test compares against the maximum minus the sum before adding, because signed overflow
    // is undefined. The sum starts at 0 and takes positive sizes, so that subtraction can't
    // overflow itself.
    juce::int64 sum = 0;
    for (const auto& part : entry.parts)
        if (part.bytes > 0 && ids.count (part.id.toStdString()) != 0)
            sum = part.bytes > std::numeric_limits<juce::int64>::max() - sum
                      ? std::numeric_limits<juce::int64>::max()
                      : sum + part.bytes;
    return sum;
}
} // namespace

juce::File partFileFor (const juce::File& kitFile)
{
    return kitFile.getSiblingFile (kitFile.getFileName() + ".part");
}

juce::File workFile (const juce::File& kitFile)
{
    // A kit file without a parts table can't be extended in place, so its download goes to the
    // side file. The kit file need not exist: it then has no table either.
    return partsTableOf (kitFile) ? kitFile : partFileFor (kitFile);
}

juce::int64 bytesOnDisk (const CatalogEntry& entry, const juce::File& kitFile)
{
    const auto table = partsTableOf (workFile (kitFile));
    return table ? bytesAmong (entry, idsOf (*table, false)) : 0;
}

juce::int64 baselineBytes (const CatalogEntry& entry, const juce::File& kitFile)
{
    // The side file starts from nothing, so everything in it is progress of the download and none
    // of it is baseline. A complete kit has no update to measure.
    if (workFile (kitFile) != kitFile || isComplete (entry, kitFile))
        return 0;
    const auto table = partsTableOf (kitFile);
    return table ? bytesAmong (entry, idsOf (*table, true)) : 0;
}

bool isComplete (const CatalogEntry& entry, const juce::File& kitFile)
{
    const auto table = partsTableOf (kitFile);
    if (!table)
        return false;
    // Comparing whole sets means a committed part the entry no longer lists makes the kit
    // incomplete, just as a missing one does: committed {a, b} against wanted {a, c} fails on both
    // counts. Order and repeats don't matter.
    const auto committed = idsOf (*table, true);
    std::set<std::string> wanted;
    for (const auto& part : entry.parts)
        wanted.insert (part.id.toStdString());
    return !committed.empty() && committed == wanted;
}

bool hasPartialDownload (const CatalogEntry& entry, const juce::File& kitFile)
{
    // The side file is asked about first and settles the answer by existing, even beside a
    // complete kit file and whatever it holds.
    const auto side = FileFacts::instance()->get (partFileFor (kitFile));
    if (side.exists && !side.isDirectory)
        return true;
    if (isComplete (entry, kitFile))
        return false;
    const auto table = partsTableOf (kitFile);
    if (!table)
        return false;
    // Uncommitted records count if the entry still lists their id. A kit holding just older
    // committed parts is therefore a kit with an update to fetch, not a started download.
    return std::any_of (table->begin(), table->end(),
                        [&] (const PartsEntry& record)
                        {
                            return !record.committed &&
                                   std::any_of (entry.parts.begin(), entry.parts.end(),
                                                [&] (const CatalogPart& part)
                                                { return part.id.toStdString() == record.id; });
                        });
}
} // namespace halvek::drums::content
