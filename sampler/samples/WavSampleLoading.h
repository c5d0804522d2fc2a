// The WAV branch of loading a sample: trimmed length, preloaded heads in the pool's storage format,
// and the measure cache's facts so that an unchanged file is read head only next time.
#pragma once

#include "sampler/samples/FileStamp.h"
#include "sampler/samples/MeasureCache.h"
#include "sampler/samples/SampleData.h"

#include <memory>
#include <optional>
#include <string>

namespace halvek::sampler
{
struct SampleLoadSettings
{
    int storageFormat = SampleData::int24Format;
    float trimDb = 90.0f; // 0 or less: no trim
    int preloadFrames = 16384; // 0 or less: the whole sample
    drums::MeasureCache* measureCache = nullptr;
};

// The cache's record of the file when its size and modification time are the file's, else none.
// Takes the cache's mutex; a null cache has no records.
std::optional<drums::MeasureCache::Entry> currentCacheRecord (drums::MeasureCache* cache, const std::string& path,
                                                              const FileStamp& stamp);

// Throws std::runtime_error "<path>: <problem>".
std::shared_ptr<SampleData> loadWavSample (const SampleLoadSettings& settings, const std::string& path,
                                           std::optional<FileStamp> stamp);

// Reads only the head bytes the facts describe; null when the facts do not fit the file.
std::shared_ptr<SampleData> readWavHead (const SampleLoadSettings& settings, const std::string& path,
                                         const drums::MeasureCache::Entry& facts);
} // namespace halvek::sampler
