// Channel count and rate of a WAV file from its first bytes, for placeholders made before loading.
#pragma once

#include <cstdint>
#include <string>

namespace halvek::sampler
{
struct WavFormat
{
    std::int32_t channels = 0;
    double rate = 0;
};

// From the first 4096 bytes; 0 channels when the file is not a readable WAVE file.
WavFormat readWavFormat (const std::string& path);
} // namespace halvek::sampler
