// What a kit file assembled from parts holds, for the download queue's questions: its parts
// table read from the file, and a process-wide cache of it keyed by the file's size and time.
#pragma once

#include "content/downloads/KitFileFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace halvek::drums::content
{
// The parts table (possibly empty) when the path is a kit file assembled from parts: a sealed
// sample pack of version 2 whose key is on the key ring and that is no plain sample pack (an index
// without a files table). Nothing otherwise, for any problem. Never throws.
std::optional<PartsTable> readPartsTable (const std::string& path);

// readPartsTable, reused while the file facts cache reports the same size and modification time
// for the file. Callable from any thread; the file is read outside the cache's lock.
std::optional<PartsTable> partsTableOf (const juce::File& file);
} // namespace halvek::drums::content
