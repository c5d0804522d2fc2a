// What listing the groove folders gives: the rows of the groove list, link entries, missing links
// and the folders to watch.
#pragma once

#include "grooves/library/GrooveIds.h"

#include <atomic>
#include <set>

namespace halvek::drums
{
struct GrooveEntry
{
    std::string id;
    bool empty = false; // a kit groove of 0 bytes, or a packed entry that cannot be read

    bool operator== (const GrooveEntry&) const = default;
};

struct GrooveScanResult
{
    std::vector<GrooveEntry> grooves; // kit, then user, then linked grooves
    std::vector<LinkedGroove> linked;
    std::set<std::string> missing;
    std::vector<juce::File> watched; // in path order
};

// Files larger than this are never listed.
inline constexpr std::int64_t maxGrooveFileSize = 1024 * 1024;

// Ids ignoring case, runs of digits compared as numbers.
bool naturalLess (const std::string& a, const std::string& b);

// The ".mid" files of a folder and its sub-folders (or of a packed kit's inner folder), ids
// relative to it, in natural order. `listed` counts files as they are found (progress).
std::vector<GrooveEntry> listGrooveFolder (const std::string& path, std::atomic<int>* listed = nullptr);

// The whole scan: kit grooves, the user folder and the links. Any thread; reads only the disk.
GrooveScanResult scanGrooves (const std::string& kitFolder, const juce::File& userFolder,
                              const std::vector<juce::File>& links, std::atomic<int>* listed = nullptr);
} // namespace halvek::drums
