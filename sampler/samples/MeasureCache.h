// The kit's cache of WAV file facts. The WAV loader consults it so that an unchanged file is read
// head only, and adds what it measures; the kit host reads it from and writes it to its file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

    // What the natural analysis measured of one take's cell: its playable length in frames at the
    // engine rate, whether it has a pitch band, and its decay levels (duration in seconds, then a
    // peak and level bytes per band: low, high, pitch band).
    struct NaturalCell
    {
        std::int32_t length = 0;
        std::uint8_t hasBand = 0;
        float duration = 0.0f;
        std::uint8_t thirdUsed = 0;
        std::array<float, 3> peaks{};
        std::array<std::vector<std::uint8_t>, 3> levels;

        bool operator== (const NaturalCell&) const = default;
    };

    // The natural analysis of one drum piece and variant, valid while the fingerprint of its takes
    // (files, their stamps and frames, speeds, stems and the engine rate) is unchanged.
    struct Natural
    {
        std::uint64_t fingerprint = 0;
        double fundamentalHz = 0.0;
        std::vector<NaturalCell> cells; // in the order the engine enumerates the takes

        bool operator== (const Natural&) const = default;
    };

    std::string path; // the cache file; empty for a cache that is never read or written
    std::mutex mutex;
    std::map<std::string, Entry> entries; // by sample path, compared bytewise; guarded by `mutex`
    std::map<std::string, Natural> naturals; // by "<piece id>/<variant id>"; guarded by `mutex`
    bool dirty = false; // an entry was added or replaced since the last write; guarded by `mutex`
};
} // namespace halvek::drums
