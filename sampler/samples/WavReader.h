// Reading a whole RIFF/WAVE file into one float vector per channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
class WavReader
{
public:
    // Whole-file reads are refused above this size.
    static constexpr std::uint64_t maxFileBytes = std::uint64_t (1) << 31;

    struct Result
    {
        std::int32_t channels = 0;
        double rate = 0;
        std::int32_t bits = 0;
        bool floatFlag = false;
        std::int64_t dataOffset = 0;
        std::int64_t frames = 0; // whole frames in the data chunk
        std::vector<std::vector<float>> samples;
        bool ok = false;
    };

    // Bytes of a whole file, grown only when a larger file comes: a buffer that is overwritten
    // by the read is never cleared first.
    struct FileBytes
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0, capacity = 0;
    };

    // On failure the result is not ok and `error` (when given) is "<path>: <problem>".
    static Result open (const std::string& path, std::string* error = nullptr);

    // As `open`, but the frames stay as stored: `bytes` holds the whole file, the first frame at
    // the data offset, and the result's samples are empty.
    static Result openStored (const std::string& path, FileBytes& bytes, std::string* error = nullptr);
};

} // namespace halvek::sampler
