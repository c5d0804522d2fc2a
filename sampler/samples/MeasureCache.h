// The kit's cache of WAV file facts. The WAV loader consults it so that an unchanged file is read
// head only, and adds what it measures; the kit host reads it from and writes it to its file.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace halvek::drums
{
struct MeasureCache
{
    // The facts of one WAV file, valid while its size and modification time are unchanged.
    struct Entry
    {
        std::uint64_t fileSize = 0;
        std::int64_t modified = 0; // nanoseconds since 1970
        double rate = 0;
        std::int32_t frames = 0, channels = 0, bits = 0; // frames: audible frames after the tail trim
        std::uint8_t floatFlag = 0;
        std::int64_t dataOffset = 0; // byte offset of the first sample in the file

        bool operator== (const Entry&) const = default;
    };

    std::string path; // the cache file; empty for a cache that is never read or written
    std::mutex mutex;
    std::map<std::string, Entry> entries; // by sample path, compared bytewise; guarded by `mutex`
    bool dirty = false; // an entry was added or replaced since the last write; guarded by `mutex`
};
} // namespace halvek::drums
