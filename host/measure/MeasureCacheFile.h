// The measure cache file: magic "HKLC", version 3, then the entries, little-endian without padding.
// The file is outside data: every count and length is checked against the bytes left, and an entry
// whose facts no WAV file can have makes the whole file damaged, which reads as an empty cache.
#pragma once

#include "sampler/samples/MeasureCache.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvek::drums
{
inline constexpr std::uint32_t measureCacheVersion = 3;
inline constexpr std::uint32_t maxMeasureCacheNameBytes = 65536;
inline constexpr std::size_t measureCacheEntryFixedBytes = 49; // an entry without its name
inline constexpr std::uint64_t maxMeasureCacheFileBytes = 64ull * 1024 * 1024;

using MeasureCacheEntries = std::map<std::string, MeasureCache::Entry>;

// The entries of a whole cache file, or nullopt when it is damaged (wrong magic or version,
// truncated, a count or length beyond the bytes left, an entry no WAV file can have). A later
// entry with the same name replaces an earlier one.
std::optional<MeasureCacheEntries> parseMeasureCache (std::span<const std::uint8_t> bytes);

// The whole file for these entries, in map order.
std::vector<std::uint8_t> formatMeasureCache (const MeasureCacheEntries& entries);

// Loading thread, before anyone else knows the cache: fills the entries from `cache.path`, or
// leaves them as they are when the file is missing, no regular file, too large or damaged.
void readMeasureCache (MeasureCache& cache);

// Writes the entries when they changed, through an exclusively created temporary file (mode 0600,
// never through a link) renamed over the cache file. True when nothing needed writing or the write
// succeeded; on failure nothing is left behind and the cache stays dirty.
bool writeMeasureCache (MeasureCache& cache);
} // namespace halvek::drums
