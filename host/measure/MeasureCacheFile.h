// The measure cache file: magic "HKLC", version 3, then the entries, little-endian without padding,
// then optionally the natural analyses: "NATL", their count, and per piece its name, the takes'
// fingerprint, the fundamental and its cells. Readers that know no natural analyses stop after the
// entries, so a file with them still reads there, and a file without them reads here with none.
// The file is outside data: every count and length is checked against the bytes left, and an entry
// whose facts no WAV file can have makes the whole file damaged, which reads as an empty cache. A
// damaged natural section is dropped alone: the entries stand and the pieces are measured again.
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
inline constexpr std::size_t measureCacheNaturalFixedBytes = 24;     // a piece without name and cells
inline constexpr std::size_t measureCacheNaturalCellFixedBytes = 25; // a cell with empty level lists
inline constexpr std::uint8_t maxMeasureCacheLevelBytes = 64;        // level bytes per band

using MeasureCacheEntries = std::map<std::string, MeasureCache::Entry>;
using MeasureCacheNaturals = std::map<std::string, MeasureCache::Natural>;

// The entries of a whole cache file, or nullopt when it is damaged (wrong magic or version,
// truncated, a count or length beyond the bytes left, an entry no WAV file can have). A later
// entry with the same name replaces an earlier one. The natural analyses go to `naturals` when
// given (left empty when the file has none or their section is damaged).
std::optional<MeasureCacheEntries> parseMeasureCache (std::span<const std::uint8_t> bytes,
                                                      MeasureCacheNaturals* naturals = nullptr);

// The whole file for these entries and natural analyses, each in map order; without natural
// analyses the file ends after the entries.
std::vector<std::uint8_t> formatMeasureCache (const MeasureCacheEntries& entries,
                                              const MeasureCacheNaturals& naturals = {});

// Whether the cache file at `path` is a regular file whose header (magic, version, an entry count
// that its size can hold) says an earlier measuring wrote it. A kit of packed samples records no
// file entries: its file may hold natural analyses only, or nothing after the header. Reads the
// header only.
bool measureCacheHoldsEntries (const std::string& path);

// After a measuring that ran to its end: a cache whose file does not exist yet is marked dirty, so
// that the next write leaves a file that tells later runs the kit was measured, even when the
// measuring recorded nothing (a kit of packed samples without natural analyses).
void markMeasureCacheComplete (MeasureCache& cache);

// Loading thread, before anyone else knows the cache: fills the entries from `cache.path`, or
// leaves them as they are when the file is missing, no regular file, too large or damaged; the
// same for the natural analyses.
void readMeasureCache (MeasureCache& cache);

// Writes the entries when they changed, through an exclusively created temporary file (mode 0600,
// never through a link) renamed over the cache file. True when nothing needed writing or the write
// succeeded; on failure nothing is left behind and the cache stays dirty.
bool writeMeasureCache (MeasureCache& cache);
} // namespace halvek::drums
