// The kit's cache of WAV file facts, shared with the kit host, which reads and writes its file.
// The WAV loader consults it so that an unchanged file is read head only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace halvek::drums
{
struct MeasureCache
{
    struct WavRecord
    {
        std::uint64_t fileSize = 0;
        std::int64_t modified = 0; // nanoseconds
        double rate = 0;
        std::int32_t frames = 0, channels = 0, bits = 0; // frames after the tail trim
        std::uint8_t floatFlag = 0;
        std::int64_t dataOffset = 0;

        bool operator== (const WavRecord&) const = default;
    };

    std::mutex mutex;
    std::map<std::string, WavRecord> wavs; // by sample path; guarded by `mutex`
    bool changed = false; // set when a record is written; guarded by `mutex`
};
} // namespace halvek::drums
