// Reading a whole RIFF/WAVE file into one float vector per channel.
#pragma once

#include <cstdint>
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
        std::vector<std::vector<float>> samples;
        bool ok = false;
    };

    // On failure the result is not ok and `error` (when given) is "<path>: <problem>".
    static Result open (const std::string& path, std::string* error = nullptr);
};

} // namespace halvek::sampler
